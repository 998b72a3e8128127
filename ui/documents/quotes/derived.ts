// Values the quotes page derives from the store for each quote; never stored.
import { estAnnulee, estAvoir, fromCents, toCents, type Chantier, type Client, type Devis, type DevisStatut, type Facture } from '../../core';
import { DEVIS_STATUT_ORDER } from './statuses';

type ClientName = Pick<Client, 'nom'> & Partial<Pick<Client, 'prenom' | 'entreprise'>>;

export function clientName(client: ClientName | null | undefined): string {
  if (!client) return '';
  if (client.entreprise) return client.entreprise;
  return [client.prenom, client.nom].filter((p) => p != null && p !== '').join(' ');
}

/**
 * The invoices that bill the quote: issued, neither cancelled nor a credit note. A cancelled
 * invoice and its credit note net to nothing, so the quote reads as if neither existed.
 */
export function issuedInvoices(devisId: string, factures: readonly Facture[]): Facture[] {
  return factures.filter((f) => f.devis_id === devisId && f.statut !== 'brouillon' && !estAnnulee(f) && !estAvoir(f));
}

export interface Invoicing {
  invoices: Facture[];
  locked: boolean;
  invoiced: number;
  progress: number;
  fullyInvoiced: boolean;
}

/** The invoices that bill each quote, by quote id, in one pass over the store. */
export function issuedInvoicesByDevis(factures: readonly Facture[]): Map<string, Facture[]> {
  const byDevis = new Map<string, Facture[]>();
  for (const f of factures) {
    if (!f.devis_id || f.statut === 'brouillon' || estAnnulee(f) || estAvoir(f)) continue;
    const list = byDevis.get(f.devis_id);
    if (list) list.push(f);
    else byDevis.set(f.devis_id, [f]);
  }
  return byDevis;
}

export function invoicingOf(devis: Pick<Devis, 'id' | 'total_ttc'>, factures: readonly Facture[]): Invoicing {
  return invoicingFromIssued(devis, issuedInvoices(devis.id, factures));
}

/** As `invoicingOf`, given the quote's issued invoices. */
export function invoicingFromIssued(devis: Pick<Devis, 'total_ttc'>, invoices: Facture[]): Invoicing {
  // Summed in cents so that 1,840.80 + 2,454.42 reads 4,295.22 exactly.
  const invoiced = fromCents(invoices.reduce((sum, f) => sum + toCents(f.total_ttc), 0));
  const total = Number(devis.total_ttc) || 0;
  const progress = total > 0 ? Math.max(0, Math.min(100, Math.round((invoiced / total) * 100))) : 0;
  return {
    invoices,
    locked: invoices.length > 0,
    invoiced,
    progress,
    fullyInvoiced: total > 0 && invoiced >= total * 0.999,
  };
}

export function isInvoiceable(statut: DevisStatut): boolean {
  return statut !== 'brouillon' && statut !== 'annule' && statut !== 'refuse' && statut !== 'expire';
}

export type InvoicingMark =
  | { kind: 'done'; label: 'Devis 100% facturé' }
  | { kind: 'more'; label: 'Nouvelle facturation (acompte / situation / finale)' }
  | { kind: 'first'; label: 'Facturer ce devis' }
  | { kind: 'blocked'; label: 'Validez le devis avant de le facturer' };

/** Which invoicing mark a row shows. */
export function invoicingMark(statut: DevisStatut, invoicing: Invoicing): InvoicingMark {
  if (!isInvoiceable(statut)) return { kind: 'blocked', label: 'Validez le devis avant de le facturer' };
  if (invoicing.fullyInvoiced) return { kind: 'done', label: 'Devis 100% facturé' };
  if (invoicing.invoices.length > 0) return { kind: 'more', label: 'Nouvelle facturation (acompte / situation / finale)' };
  return { kind: 'first', label: 'Facturer ce devis' };
}

export const BACK_TO_DRAFT_MESSAGE =
  'Impossible de repasser un devis validé en brouillon. Vous pouvez le modifier, ou changer son statut en créé, envoyé, accepté, refusé, expiré ou annulé.';
export const LOCKED_STATUS_MESSAGE = 'Statut verrouille : ce devis a deja une facture emise.';

/** The refusal of a status change, checked in order; null when the change may go ahead. */
export function statusChangeRefusal(current: DevisStatut, next: DevisStatut, locked: boolean): string | null {
  if (current === next) return null;
  if (next === 'brouillon' && current !== 'brouillon') return BACK_TO_DRAFT_MESSAGE;
  if (locked) return LOCKED_STATUS_MESSAGE;
  return null;
}

export type Classe3 = 'green' | 'blue' | 'amber';

export function progressClass(progress: number): Classe3 {
  if (progress >= 100) return 'green';
  if (progress >= 50) return 'blue';
  return 'amber';
}

export type StatusFilter = 'tous' | DevisStatut;

/** "Tous" then every status, each with its count over the whole store. */
export function statusCounts(devis: readonly Pick<Devis, 'statut'>[]): { filter: StatusFilter; count: number }[] {
  return [
    { filter: 'tous' as StatusFilter, count: devis.length },
    ...DEVIS_STATUT_ORDER.map((s) => ({ filter: s as StatusFilter, count: devis.filter((d) => d.statut === s).length })),
  ];
}

export interface Lookups {
  clients: ReadonlyMap<string, Client>;
  chantiers: ReadonlyMap<string, Chantier>;
}

export function lookupsOf(clients: readonly Client[], chantiers: readonly Chantier[]): Lookups {
  return { clients: new Map(clients.map((c) => [c.id, c])), chantiers: new Map(chantiers.map((c) => [c.id, c])) };
}
