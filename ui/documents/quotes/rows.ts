// The table rows of the quotes page, derived once per store change.
import { rentabiliteDocument, scoreDevis, type Devis, type Facture, type Profil } from '../../core';
import { sortDocumentRows, type SortState } from '../../kit/sorting';
import { matchesSearch, searchKey } from '../../kit/searchKeys';
import { clientName, invoicingFromIssued, invoicingOf, issuedInvoicesByDevis, type Lookups, type StatusFilter } from './derived';
import type { DevisRowData } from './DevisRow';

export type DevisSortKey =
  | 'numero'
  | 'client'
  | 'chantier'
  | 'titre'
  | 'date_emission'
  | 'date_validite'
  | 'sous_total_ht'
  | 'total_ttc'
  | 'statut';

export function devisRowData(
  devis: Devis,
  lookups: Lookups,
  factures: readonly Facture[],
  profil: Profil | null,
  tauxMargeMin: number,
): DevisRowData {
  return rowOf(devis, lookups, invoicingOf(devis, factures), profil, tauxMargeMin);
}

// The margin and the score are only shown, never sorted nor searched: each row works them out
// when it is first drawn, so a list of thousands of quotes costs the rows in view.
function rowOf(devis: Devis, lookups: Lookups, invoicing: DevisRowData['invoicing'], profil: Profil | null, tauxMargeMin: number): DevisRowData {
  const client = lookups.clients.get(devis.client_id);
  const chantier = devis.chantier_id ? lookups.chantiers.get(devis.chantier_id) : undefined;
  let marge: DevisRowData['marge'] | undefined;
  let score: number | undefined;
  return {
    devis,
    clientLabel: clientName(client),
    chantier,
    invoicing,
    get marge() {
      return (marge ??= rentabiliteDocument(devis.lignes));
    },
    get score() {
      return (score ??= scoreDevis({
        client,
        profil,
        titre: devis.titre,
        lignes: devis.lignes ?? [],
        dateEmission: devis.date_emission,
        dateValidite: devis.date_validite,
        conditions: devis.conditions_paiement,
        cgv: devis.cgv,
        chantierId: devis.chantier_id,
        tauxMargeMin,
      }).score);
    },
    sentTo: null,
  };
}

export interface DevisListRow extends DevisRowData {
  id: string;
  numero: string;
  created_at: string;
  /** The searched fields, lower-cased, one per line. */
  search: string;
}

/** One row per quote, in store order, with its margin, score, invoicing and search text. */
export function devisListRows(devis: readonly Devis[], lookups: Lookups, factures: readonly Facture[], profil: Profil | null, tauxMargeMin: number): DevisListRow[] {
  const issued = issuedInvoicesByDevis(factures);
  return devis.map((d) => {
    const row = rowOf(d, lookups, invoicingFromIssued(d, issued.get(d.id) ?? []), profil, tauxMargeMin) as DevisListRow;
    const client = lookups.clients.get(d.client_id);
    // Added to the row itself: a copy would work out the margin and the score at once.
    row.id = d.id;
    row.numero = d.numero;
    row.created_at = d.created_at;
    row.search = searchKey([d.numero, d.titre, row.chantier?.nom, client?.nom, client?.entreprise]);
    return row;
  });
}

export const sortDevisRows = (rows: readonly DevisListRow[], sort: SortState<DevisSortKey>) => sortDocumentRows(rows, sort, sortValue);

/** The sorted rows the status filter and the search keep, in their order. */
export function listedDevisRows(sorted: readonly DevisListRow[], filter: StatusFilter, search: string): DevisListRow[] {
  if (filter === 'tous' && search === '') return sorted as DevisListRow[];
  return sorted.filter((r) => (filter === 'tous' || r.devis.statut === filter) && matchesSearch(r.search, search));
}

export function sortValue(row: DevisRowData, key: DevisSortKey): unknown {
  switch (key) {
    case 'client':
      return row.clientLabel;
    case 'chantier':
      return row.chantier?.nom ?? '';
    case 'numero':
      return row.devis.numero;
    default:
      return row.devis[key];
  }
}

/** The quotes matching the search text and the active status filter, in store order. */
export function filterDevis(devis: readonly Devis[], search: string, filter: StatusFilter, lookups: Lookups): Devis[] {
  return listedDevisRows(devisListRows(devis, lookups, [], null, 0), filter, search).map((r) => r.devis);
}
