// Pieces shared by every data-access operation.
import { getSupabase } from './backend';
import { nowIso } from './ids';
import type { Achat, Client } from './records';

/** The shape of a backend error as the client library reports it. */
export interface BackendError {
  code?: string | null;
  message?: string | null;
  details?: string | null;
  hint?: string | null;
  constraint?: string | null;
}

export async function currentUserId(): Promise<string> {
  let id: string | undefined;
  try {
    // The stored session names the user: no round trip per operation (the
    // server checks the token and the ownership of every row anyway).
    const { data, error } = await getSupabase().auth.getSession();
    if (!error) id = data.session?.user?.id;
  } catch {
    id = undefined;
  }
  if (!id) throw new Error('Non authentifié');
  return id;
}

export const UUID_PATTERN = /^[0-9a-f]{8}-[0-9a-f]{4}-[1-5][0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/i;

export function isUuid(value: unknown): value is string {
  return typeof value === 'string' && UUID_PATTERN.test(value);
}

export function assertUuid(value: unknown, label: string): string {
  if (!isUuid(value)) throw new Error(`${label} invalide. Rechargez la page puis selectionnez a nouveau l'element.`);
  return value;
}

export function optionalUuid(value: unknown, label: string): string | null {
  if (value == null || value === '') return null;
  return assertUuid(value, label);
}

function errorText(error: unknown, fields: (keyof BackendError)[]): string {
  if (error == null || typeof error !== 'object') return '';
  const e = error as BackendError;
  return fields.map((f) => (e[f] == null ? '' : String(e[f]))).join(' ').toLowerCase();
}

export function isDuplicateNumberError(error: unknown): boolean {
  if (error == null || typeof error !== 'object') return false;
  if ((error as BackendError).code !== '23505') return false;
  return errorText(error, ['message', 'details', 'constraint']).includes('numero');
}

export function isMissingAchatsTable(error: unknown): boolean {
  if (error == null || typeof error !== 'object') return false;
  const code = (error as BackendError).code;
  if (code === '42P01' || code === 'PGRST205') return true;
  const text = errorText(error, ['message', 'details']);
  return text.includes('achats') && text.includes('schema');
}

/** The error's message, for texts that quote it. */
export function messageOf(error: unknown): string {
  if (error == null) return '';
  if (typeof error === 'object' && 'message' in error) return String((error as { message: unknown }).message ?? '');
  return String(error);
}

export const ACHATS_MISSING_MESSAGE =
  "Le module Achats & TVA n'est pas encore active en base. Appliquez la migration supabase_migration_v23_achats_tva.sql dans Supabase, puis rechargez l'application.";

/** An invoice stored in one of these states is issued: its number and content are frozen. */
export const LOCKED_INVOICE_STATES = ['emise', 'envoyee', 'payee', 'en_retard', 'annulee'] as const;

export function isLockedInvoiceState(statut: unknown): boolean {
  return typeof statut === 'string' && (LOCKED_INVOICE_STATES as readonly string[]).includes(statut);
}

const orNull = <T>(v: T | undefined | null): T | null => (v === undefined ? null : v);

export const CLIENT_COLUMNS = [
  'nom',
  'prenom',
  'entreprise',
  'email',
  'telephone',
  'adresse',
  'code_postal',
  'ville',
  'adresse_livraison',
  'code_postal_livraison',
  'ville_livraison',
  'siret',
  'tva_intracommunautaire',
  'notes',
  'pays',
  'cas_tva_defaut',
] as const;

export const DELIVERY_COLUMNS = ['adresse_livraison', 'code_postal_livraison', 'ville_livraison'] as const;
/** Client columns an older database may lack, left out when it refuses them. */
export const VAT_CASE_CLIENT_COLUMNS = ['pays', 'cas_tva_defaut'] as const;

export function clientColumns(client: Partial<Client>): Record<(typeof CLIENT_COLUMNS)[number], unknown> {
  const row = {} as Record<(typeof CLIENT_COLUMNS)[number], unknown>;
  for (const c of CLIENT_COLUMNS) row[c] = orNull(client[c]);
  row.pays = client.pays?.trim() ? client.pays.trim().toUpperCase() : 'FR';
  return row;
}

export function achatColumns(achat: Partial<Achat>, userId?: string): Record<string, unknown> {
  const row: Record<string, unknown> = {};
  if (userId) row.user_id = userId;
  row.fournisseur = achat.fournisseur ?? '';
  row.categorie = orNull(achat.categorie);
  // An empty date is no date.
  row.date_facture = achat.date_facture ? achat.date_facture : null;
  row.numero_facture = orNull(achat.numero_facture);
  row.description = orNull(achat.description);
  row.montant_ht = achat.montant_ht ?? 0;
  row.taux_tva = achat.taux_tva ?? 0;
  row.montant_tva = achat.montant_tva ?? 0;
  row.montant_ttc = achat.montant_ttc ?? 0;
  row.tva_deductible = achat.tva_deductible ?? true;
  row.statut = achat.statut ?? 'comptabilise';
  row.reference_justificatif = orNull(achat.reference_justificatif);
  row.notes = orNull(achat.notes);
  row.updated_at = nowIso();
  return row;
}

/** Raises the backend's error of an answer, or gives its data. */
export function dataOf<T>(answer: { data: T; error: unknown }): T {
  if (answer.error) throw answer.error;
  return answer.data;
}

/** Attempts in all when the backend refuses a document number as a duplicate. */
export const NUMBER_ATTEMPTS = 3;

/**
 * Writes a numbered document, taking a new number each time the backend
 * refuses the last one as a duplicate (two devices numbering at once).
 */
export async function withNumberRetries<T>(
  takeNumber: () => Promise<string>,
  write: (numero: string) => PromiseLike<{ data: T; error: unknown }>,
): Promise<T> {
  for (let attempt = 1; ; attempt++) {
    const numero = await takeNumber();
    const { data, error } = await write(numero);
    if (!error) return data;
    if (attempt >= NUMBER_ATTEMPTS || !isDuplicateNumberError(error)) throw error;
  }
}

type Row = Record<string, unknown>;

async function rowById(table: string, id: string): Promise<Row | null> {
  const { data, error } = await getSupabase().from(table).select('*').eq('id', id).maybeSingle();
  if (error) throw error;
  return (data as Row | null) ?? null;
}

/**
 * Creates a document once per form: with the `id` the form made, a retry or a
 * second click gives back the row already created instead of another one.
 */
export async function createOnce(table: string, id: string | null, create: () => Promise<Row>): Promise<Row> {
  if (id) {
    const existing = await rowById(table, id);
    if (existing) return existing;
  }
  try {
    return await create();
  } catch (error) {
    // The same form won a race with itself: its row exists already.
    if (id && (error as BackendError | null)?.code === '23505' && !isDuplicateNumberError(error)) {
      const existing = await rowById(table, id);
      if (existing) return existing;
    }
    throw error;
  }
}

/** The form's own id for a new document, checked; null when the form gave none. */
export function formIdOf(id: unknown): string | null {
  return id != null && id !== '' ? assertUuid(id, 'Identifiant du document') : null;
}

/** The table whose rows still point at a row the backend refused to delete, or null for another failure. */
export function referencingTable(error: unknown): string | null {
  if (error == null || typeof error !== 'object' || (error as BackendError).code !== '23503') return null;
  const text = `${(error as BackendError).message ?? ''} ${(error as BackendError).details ?? ''}`;
  if (!/delete/i.test(text)) return null;
  return /referenced from table "([^"]+)"/.exec(text)?.[1] ?? /on table "([^"]+)"\s*$/.exec(String((error as BackendError).message ?? ''))?.[1] ?? '';
}
