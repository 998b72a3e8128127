// Restoring a backup. Issued invoices and credit notes are archives: a backup
// holding any of them is refused before anything is written.
import { getSupabase } from './backend';
import { writeBatches } from './batches';
import { chantierColumns } from './dbChantiers';
import { clientColumns, currentUserId, dataOf, isLockedInvoiceState, isUuid } from './dbShared';
import { dbSaveProfil } from './dbProfil';
import { isDraftNumber } from './drafts';
import { nowIso } from './ids';
import type { Chantier, Client, Devis, Facture, Produit, Profil } from './records';

export interface Backup {
  clients?: Partial<Client>[];
  produits?: Partial<Produit>[];
  chantiers?: Partial<Chantier>[];
  devis?: Partial<Devis>[];
  factures?: Partial<Facture>[];
  profil?: Partial<Profil> | null;
}

type Rec = { id?: unknown; created_at?: unknown; updated_at?: unknown };

function considered<T extends Rec>(list: T[] | undefined): T[] {
  return Array.isArray(list) ? list.filter((r) => r != null && isUuid(r.id)) : [];
}

/** An invoice the restore may write: a draft with a draft number, cancelling nothing and cancelled by nothing. */
export function isRestorableInvoice(f: Partial<Facture>): boolean {
  return f.statut === 'brouillon' && isDraftNumber(f.numero) && !f.avoir_de && !f.annulee_par;
}

const FACTURE_COLUMNS = [
  'numero',
  'client_id',
  'devis_id',
  'devis_numero',
  'chantier_id',
  'bon_commande',
  'titre',
  'lignes',
  'sous_total_ht',
  'total_tva',
  'total_ttc',
  'statut',
  'date_emission',
  'date_echeance',
  'date_paiement',
  'mode_paiement',
  'penalites_retard',
  'notes',
  'cgv',
  'acomptes',
  'facturx_generated',
  'pdp_status',
  'sous_type',
  'situation_numero',
  'avoir_de',
  'annulee_par',
  'chorus_status',
  'chorus_id_depot',
  'chorus_date_envoi',
  'chorus_commentaire',
  'emetteur_snapshot',
  'cas_tva',
  'nature_operation',
] as const;

const DEVIS_COLUMNS = [
  'numero',
  'client_id',
  'chantier_id',
  'titre',
  'lignes',
  'sous_total_ht',
  'total_tva',
  'total_ttc',
  'statut',
  'date_emission',
  'date_validite',
  'conditions_paiement',
  'notes',
  'cgv',
  'acomptes',
  'emetteur_snapshot',
  'cas_tva',
  'nature_operation',
] as const;

const PRODUIT_COLUMNS = ['reference', 'nom', 'description', 'categorie', 'unite', 'prix_ht', 'taux_tva'] as const;

// Values a document cannot go without, for backups written by older versions.
const DOCUMENT_DEFAULTS: Record<string, unknown> = {
  lignes: [],
  acomptes: [],
  sous_total_ht: 0,
  total_tva: 0,
  total_ttc: 0,
  facturx_generated: false,
};

function pick(record: Record<string, unknown>, columns: readonly string[]): Record<string, unknown> {
  const row: Record<string, unknown> = {};
  for (const c of columns) row[c] = record[c] ?? (c in DOCUMENT_DEFAULTS ? DOCUMENT_DEFAULTS[c] : null);
  return row;
}

export interface RestoreResult {
  /** Draft invoices of the file already issued in the backend: left as issued. */
  skipped: number;
  /** Quotes of the file an issued invoice was made from: left as invoiced. */
  lockedQuotes: number;
}

// Ids per read, so that a request stays short whatever the file holds.
const IDS_PER_READ = 100;

/** The ids among the given ones whose stored invoice is no longer a restorable draft. */
async function issuedAlready(ids: string[]): Promise<Set<string>> {
  const issued = new Set<string>();
  for (let i = 0; i < ids.length; i += IDS_PER_READ) {
    const rows = dataOf(
      await getSupabase()
        .from('factures')
        .select('id, statut, numero, avoir_de, annulee_par')
        .in('id', ids.slice(i, i + IDS_PER_READ)),
    ) as Partial<Facture>[] | null;
    for (const row of rows ?? []) if (!isRestorableInvoice(row)) issued.add(String(row.id));
  }
  return issued;
}

/** The ids among the given quotes that an issued invoice or a credit note was made from. */
async function invoicedQuotes(ids: string[]): Promise<Set<string>> {
  const locked = new Set<string>();
  for (let i = 0; i < ids.length; i += IDS_PER_READ) {
    const rows = dataOf(
      await getSupabase()
        .from('factures')
        .select('devis_id, statut, avoir_de')
        .in('devis_id', ids.slice(i, i + IDS_PER_READ)),
    ) as Partial<Facture>[] | null;
    for (const row of rows ?? []) if (isLockedInvoiceState(row.statut) || row.avoir_de) locked.add(String(row.devis_id));
  }
  return locked;
}

export async function dbRestoreBackup(backup: Backup): Promise<RestoreResult> {
  const userId = await currentUserId();
  const now = nowIso();
  const stamps = (r: Rec) => ({ created_at: r.created_at || now, updated_at: r.updated_at || now });
  const own = (r: Rec) => ({ id: r.id, user_id: userId, ...stamps(r) });

  const factures = considered(backup.factures);
  const refused = factures.filter((f) => !isRestorableInvoice(f)).length;
  if (refused > 0)
    throw new Error(
      `Restauration refusee : ${refused} facture(s) emise(s) ou avoir(s) dans le fichier. Les factures emises doivent rester archivees et ne peuvent etre restaurees que via une procedure SAV controlee.`,
    );

  // An invoice issued since the backup stays as issued (the backend refuses the change anyway).
  const issued = await issuedAlready(factures.map((f) => String(f.id)));
  // A quote an issued invoice was made from stays as invoiced (the backend refuses the change anyway).
  const devis = considered(backup.devis);
  const locked = await invoicedQuotes(devis.map((d) => String(d.id)));

  // In batches the backend accepts: a large backup goes in as several writes.
  const upsert = async (table: string, rows: Record<string, unknown>[]) => {
    for (const batch of writeBatches(rows)) dataOf(await getSupabase().from(table).upsert(batch, { onConflict: 'id' }));
  };

  await upsert(
    'clients',
    considered(backup.clients).map((c) => ({ ...clientColumns(c), ...own(c) })),
  );
  await upsert(
    'produits',
    considered(backup.produits).map((p) => ({ ...pick(p as Record<string, unknown>, PRODUIT_COLUMNS), ...own(p) })),
  );
  await upsert(
    'chantiers',
    considered(backup.chantiers).map((c) => ({ ...chantierColumns(c), ...own(c) })),
  );
  await upsert(
    'devis',
    devis.filter((d) => !locked.has(String(d.id))).map((d) => ({ ...pick(d as Record<string, unknown>, DEVIS_COLUMNS), ...own(d) })),
  );
  await upsert(
    'factures',
    factures.filter((f) => !issued.has(String(f.id))).map((f) => ({ ...pick(f as Record<string, unknown>, FACTURE_COLUMNS), ...own(f) })),
  );
  // The profile last: a file refused at its first records (another account's
  // identifiers) then leaves this account's company as it was.
  if (backup.profil) await dbSaveProfil(backup.profil);
  return { skipped: issued.size, lockedQuotes: locked.size };
}
