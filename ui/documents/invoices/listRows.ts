// The rows of the invoices table, derived once per change of the store: each
// row carries its looked-up values and the lower-cased text the search reads,
// so a keystroke only filters and never derives again.
import { matchesSearch, searchKey } from '../../kit/searchKeys';
import { sortDocumentRows, type SortState } from '../../kit/sorting';
import type { Facture } from '../../core';
import { derive, isAvoir, typeLabel, type Derived, type InvoiceRoute, type Lookups, type StatusFilter } from './rules';

export type FactureSortKey =
  | 'numero'
  | 'client'
  | 'chantier'
  | 'titre'
  | 'type'
  | 'source'
  | 'date_emission'
  | 'date_echeance'
  | 'sous_total_ht'
  | 'total_tva'
  | 'total_ttc'
  | 'statut';

export interface FactureListRow {
  id: string;
  facture: Facture;
  derived: Derived;
  numero: string;
  created_at: string;
  /** The searched fields, lower-cased, one per line. */
  search: string;
}

export function factureSearchKey(f: Facture, d: Derived): string {
  return searchKey([f.numero, f.titre, d.sourceNumber, d.chantier?.nom, d.client?.nom, d.client?.entreprise]);
}

/** One row per invoice of the route, in store order. */
export function factureRows(factures: readonly Facture[], route: InvoiceRoute, lookups: Lookups): FactureListRow[] {
  const rows: FactureListRow[] = [];
  for (const f of factures) {
    if (route === 'avoirs' ? !isAvoir(f) : isAvoir(f)) continue;
    const derived = derive(f, lookups);
    rows.push({ id: f.id, facture: f, derived, numero: f.numero, created_at: f.created_at, search: factureSearchKey(f, derived) });
  }
  return rows;
}

function sortValue(row: FactureListRow, key: FactureSortKey): unknown {
  const { facture: f, derived: d } = row;
  switch (key) {
    case 'client':
      return d.clientLabel;
    case 'chantier':
      return d.chantier?.nom ?? '';
    case 'type':
      return typeLabel(f);
    case 'source':
      return d.sourceNumber ?? '';
    case 'date_echeance':
      return f.date_echeance ?? '';
    default:
      return f[key];
  }
}

export const sortFactureRows = (rows: readonly FactureListRow[], sort: SortState<FactureSortKey>) => sortDocumentRows(rows, sort, sortValue);

/** The sorted rows the status filter (invoices only) and the search keep, in their order. */
export function listedRows(sorted: readonly FactureListRow[], route: InvoiceRoute, filter: StatusFilter, search: string): FactureListRow[] {
  const byStatus = route === 'factures' && filter !== 'toutes';
  if (!byStatus && search === '') return sorted as FactureListRow[];
  return sorted.filter((r) => (!byStatus || r.facture.statut === filter) && matchesSearch(r.search, search));
}

/** The listed invoices of the route, filter and search, in store order. */
export function filterFactures(factures: readonly Facture[], route: InvoiceRoute, filter: StatusFilter, search: string, lookups: Lookups): Facture[] {
  return listedRows(factureRows(factures, route, lookups), route, filter, search).map((r) => r.facture);
}
