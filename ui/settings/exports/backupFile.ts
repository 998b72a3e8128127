// The backup file and the yearly archive: JSON of the store's records, with
// the marker the restore checks.
import { fromCents, toCents } from '../../core/money';
import type { Chantier, Client, Devis, Facture, Produit, Profil } from '../../core/records';

export const APP_MARKER = 'BRELANE';

export interface StoreRecords {
  profil: Profil;
  clients: readonly Client[];
  devis: readonly Devis[];
  factures: readonly Facture[];
  chantiers: readonly Chantier[];
  produits: readonly Produit[];
}

/** The backup object, members in the order of the file. */
export function buildBackup(src: StoreRecords, now: Date) {
  return {
    app: APP_MARKER,
    version: 1,
    exported_at: now.toISOString(),
    profil: src.profil,
    clients: src.clients,
    devis: src.devis,
    factures: src.factures,
    chantiers: src.chantiers,
    produits: src.produits,
  };
}

export const backupFileName = (now: Date) => `brelane-sauvegarde-${now.toISOString().slice(0, 10)}.json`;

export const jsonText = (value: unknown) => JSON.stringify(value, null, 2);

export const YEAR_MESSAGE = 'Saisissez une annee sur 4 chiffres.';

/** The prompt's answer: null to stop silently, else the year or the refusal. */
export function readYear(answer: string | null | undefined): { year: string } | { message: string } | null {
  const text = (answer ?? '').trim();
  if (text === '') return null;
  return /^\d{4}$/.test(text) ? { year: text } : { message: YEAR_MESSAGE };
}

const ofYear = (year: string) => (d: { date_emission?: string | null }) => (d.date_emission ?? '').slice(0, 4) === year;

/** The year's quotes and invoices by their issue date text, and the clients and work sites they name. */
export function yearRecords(src: StoreRecords, year: string) {
  const devis = src.devis.filter(ofYear(year));
  const factures = src.factures.filter(ofYear(year));
  const docs = [...devis, ...factures];
  const clientIds = new Set(docs.map((d) => d.client_id));
  const chantierIds = new Set(docs.map((d) => d.chantier_id).filter((id): id is string => !!id));
  return {
    devis,
    factures,
    clients: src.clients.filter((c) => clientIds.has(c.id)),
    chantiers: src.chantiers.filter((c) => chantierIds.has(c.id)),
  };
}

// Summed in cents so that the totals carry no binary dust.
const sum = (list: readonly Facture[], pick: (f: Facture) => number) => fromCents(list.reduce((s, f) => s + toCents(pick(f)), 0));

export function buildYearArchive(src: StoreRecords, year: string, now: Date) {
  const y = yearRecords(src, year);
  return {
    app: APP_MARKER,
    type: 'archive_exercice',
    version: 1,
    exercice: year,
    exported_at: now.toISOString(),
    profil: src.profil,
    clients: y.clients,
    devis: y.devis,
    factures: y.factures,
    chantiers: y.chantiers,
    produits: src.produits,
    totaux: {
      nb_devis: y.devis.length,
      nb_factures: y.factures.length,
      total_ht: sum(y.factures, (f) => f.sous_total_ht),
      total_tva: sum(y.factures, (f) => f.total_tva),
      total_ttc: sum(y.factures, (f) => f.total_ttc),
    },
  };
}

export const archiveFileName = (year: string) => `brelane-exercice-${year}.json`;
