// What the invoices page derives from the store: labels, filters, totals,
// which row actions apply, the CSV export and the copy of an invoice.
import {
  estAnnulee,
  estFactureAEncaisser,
  estFacturePayee,
  FACTURE_STATUTS,
  isDraftNumber,
  type Chantier,
  type Client,
  type Devis,
  type Facture,
  type FactureStatut,
} from '../../core';

export type InvoiceRoute = 'factures' | 'avoirs';
export type StatusFilter = 'toutes' | FactureStatut;

export const FACTURE_STATUT_LABELS: Record<FactureStatut, string> = {
  brouillon: 'Brouillon',
  emise: 'Émise',
  envoyee: 'Envoyée',
  payee: 'Payée',
  en_retard: 'En retard',
  annulee: 'Annulée',
  importee: 'Importée',
};

export const FACTURE_STATUT_BADGES: Record<FactureStatut, string> = {
  brouillon: 'bg-slate-100 text-slate-700',
  emise: 'bg-blue-100 text-blue-700',
  envoyee: 'bg-blue-100 text-blue-700',
  payee: 'bg-green-100 text-green-700',
  en_retard: 'bg-red-100 text-red-700',
  annulee: 'bg-slate-100 text-slate-700',
  importee: 'bg-slate-100 text-slate-700',
};

export const statutLabel = (s: string): string => FACTURE_STATUT_LABELS[s as FactureStatut] ?? s;

const ISSUED: readonly string[] = ['emise', 'envoyee', 'payee', 'en_retard'];
const PAYABLE: readonly string[] = ['emise', 'envoyee', 'en_retard'];

export const isIssued = (f: Pick<Facture, 'statut'>) => ISSUED.includes(f.statut);
export const isAvoir = (f: Pick<Facture, 'avoir_de'>) => f.avoir_de != null && f.avoir_de !== '';

export function typeLabel(f: Pick<Facture, 'avoir_de' | 'sous_type' | 'situation_numero'>): string {
  if (isAvoir(f)) return 'Avoir';
  if (f.sous_type === 'acompte') return 'Acompte';
  if (f.sous_type === 'situation') return `Situation ${f.situation_numero ?? ''}`.trim();
  if (f.sous_type === 'finale') return 'Finale';
  return 'Standard';
}

export function typeColour(f: Pick<Facture, 'avoir_de' | 'sous_type'>): string {
  if (isAvoir(f)) return 'bg-orange-100 text-orange-700';
  if (f.sous_type === 'situation') return 'bg-blue-100 text-blue-700';
  if (f.sous_type === 'acompte') return 'bg-amber-100 text-amber-700';
  return 'bg-slate-100 text-slate-700';
}

export function clientName(client: Pick<Client, 'nom'> & Partial<Pick<Client, 'prenom' | 'entreprise'>> | null | undefined): string {
  if (!client) return '';
  if (client.entreprise) return client.entreprise;
  return `${client.prenom ?? ''} ${client.nom ?? ''}`.trim();
}

export interface Lookups {
  clients: ReadonlyMap<string, Client>;
  devis: ReadonlyMap<string, Devis>;
  chantiers: ReadonlyMap<string, Chantier>;
  factures: ReadonlyMap<string, Facture>;
}

export function lookupsOf(clients: readonly Client[], devis: readonly Devis[], chantiers: readonly Chantier[], factures: readonly Facture[]): Lookups {
  return {
    clients: new Map(clients.map((c) => [c.id, c])),
    devis: new Map(devis.map((d) => [d.id, d])),
    chantiers: new Map(chantiers.map((c) => [c.id, c])),
    factures: new Map(factures.map((f) => [f.id, f])),
  };
}

export interface Derived {
  client: Client | undefined;
  clientLabel: string;
  source: Devis | undefined;
  sourceNumber: string | null;
  chantier: Chantier | undefined;
  /** The credit note that cancelled this invoice. */
  cancelledBy: Facture | undefined;
  /** For a credit note, the invoice it cancels. */
  cancels: Facture | undefined;
}

export function derive(f: Facture, l: Lookups): Derived {
  const client = l.clients.get(f.client_id);
  const source = f.devis_id ? l.devis.get(f.devis_id) : undefined;
  let sourceNumber: string | null = null;
  if (source && !isDraftNumber(source.numero)) sourceNumber = source.numero;
  else if (f.devis_numero && !isDraftNumber(f.devis_numero)) sourceNumber = f.devis_numero;
  const chantierId = f.chantier_id || source?.chantier_id;
  return {
    client,
    clientLabel: clientName(client),
    source,
    sourceNumber,
    chantier: chantierId ? l.chantiers.get(chantierId) : undefined,
    cancelledBy: f.annulee_par ? l.factures.get(f.annulee_par) : undefined,
    cancels: f.avoir_de ? l.factures.get(f.avoir_de) : undefined,
  };
}

/** "Toutes" then each status, counted over every invoice of the store. */
export function statusCounts(factures: readonly Facture[]): { filter: StatusFilter; count: number }[] {
  return [
    { filter: 'toutes', count: factures.length },
    ...FACTURE_STATUTS.map((s) => ({ filter: s as StatusFilter, count: factures.filter((f) => f.statut === s).length })),
  ];
}

export function totals(listed: readonly Facture[]): { total: number; encaisse: number; aEncaisser: number } {
  const sum = (list: readonly Facture[]) => list.reduce((s, f) => s + (Number(f.total_ttc) || 0), 0);
  return { total: sum(listed), encaisse: sum(listed.filter(estFacturePayee)), aEncaisser: sum(listed.filter(estFactureAEncaisser)) };
}

export interface RowActions {
  avoir: boolean;
  pdfXml: boolean;
  chorus: boolean;
  edit: boolean;
  pay: boolean;
  cancelPayment: boolean;
  delete: boolean;
}

/** A cancelled invoice keeps its last status for good; a credit note is never paid. */
export const paymentFrozen = (f: Pick<Facture, 'statut' | 'avoir_de' | 'annulee_par'>) => isAvoir(f) || estAnnulee(f);

/** Whether a successful e-mail may mark the document as sent. */
export const canMarkSent = (f: Pick<Facture, 'statut' | 'annulee_par'>) => f.statut === 'emise' && !estAnnulee(f);

export function rowActions(f: Pick<Facture, 'statut' | 'avoir_de' | 'annulee_par'>): RowActions {
  const avoir = isAvoir(f);
  const payable = PAYABLE.includes(f.statut) && !paymentFrozen(f);
  return {
    avoir: isIssued(f) && !estAnnulee(f) && !avoir,
    pdfXml: isIssued(f) && !avoir,
    chorus: payable,
    edit: f.statut === 'brouillon',
    pay: payable,
    cancelPayment: f.statut === 'payee' && !paymentFrozen(f),
    delete: f.statut === 'brouillon',
  };
}

export const DELETE_REFUSAL = "Impossible de supprimer une facture émise. Créez un avoir pour l'annuler.";

/** Today's date in UTC, "yyyy-MM-dd". */
export const todayUtc = (now: Date = new Date()) => now.toISOString().slice(0, 10);

/** The draft copy: same client, quote, lines and texts; nothing of the progress billing. */
export function duplicateInput(f: Facture): Partial<Facture> {
  return {
    client_id: f.client_id,
    devis_id: f.devis_id,
    titre: `Copie - ${f.titre}`,
    lignes: f.lignes,
    sous_total_ht: f.sous_total_ht,
    total_tva: f.total_tva,
    total_ttc: f.total_ttc,
    statut: 'brouillon',
    date_emission: f.date_emission,
    date_echeance: f.date_echeance || f.date_emission,
    mode_paiement: f.mode_paiement,
    penalites_retard: f.penalites_retard,
    cgv: f.cgv,
    notes: f.notes,
    acomptes: [],
  };
}

const HEADER = ['Numéro', 'Date émission', 'Date échéance', 'Client', 'Objet', 'HT', 'TVA', 'TTC', 'Statut', 'Date paiement'];
const cell = (value: string) => `"${value.replace(/"/g, '""')}"`;
const amount = (value: unknown) => (Number(value) || 0).toFixed(2);

/** Ticked invoices in store order when any is ticked, else the listed ones in their shown order. */
export function factureExportRows(store: readonly Facture[], ticked: ReadonlySet<string>, listed: readonly Facture[]) {
  if (ticked.size > 0) return { rows: store.filter((f) => ticked.has(f.id)), fileName: 'factures_selection_export.csv' as const };
  return { rows: [...listed], fileName: 'factures_export.csv' as const };
}

/** The file's text, byte-order mark first, cells as the quotes export writes them. */
export function facturesCsv(rows: readonly Facture[], clients: ReadonlyMap<string, Client>): string {
  const lines = [HEADER.map(cell).join(';')];
  for (const f of rows) {
    lines.push(
      [
        f.numero ?? '',
        f.date_emission ?? '',
        f.date_echeance ?? '',
        clientName(clients.get(f.client_id)),
        f.titre ?? '',
        amount(f.sous_total_ht),
        amount(f.total_tva),
        amount(f.total_ttc),
        statutLabel(f.statut),
        f.date_paiement ?? '',
      ]
        .map((v) => cell(String(v)))
        .join(';'),
    );
  }
  return `\uFEFF${lines.join('\n')}`;
}
