// The rules of the client form: what it checks, in order, and the record it builds.
import { CLIENT_COLUMNS, newId, nowIso, type Client } from '../../core';

// The form edits exactly the columns a client is written with.
export const CLIENT_TEXT_FIELDS = CLIENT_COLUMNS;

export type ClientTextField = (typeof CLIENT_TEXT_FIELDS)[number];
export type ClientFormValues = Record<ClientTextField, string>;

const COMPANY_ONLY: readonly ClientTextField[] = ['entreprise', 'siret', 'tva_intracommunautaire'];

/** What the form builds: optional text fields are absent when empty. */
export type ClientRecord = Pick<Client, 'id' | 'nom' | 'created_at' | 'updated_at'> &
  Partial<Pick<Client, Exclude<ClientTextField, 'nom'>>>;

export function clientFormValues(client?: Partial<Client> | null): ClientFormValues {
  const values = {} as ClientFormValues;
  for (const f of CLIENT_TEXT_FIELDS) values[f] = client?.[f] ?? '';
  // A client is in France until said otherwise.
  if (values.pays.trim() === '') values.pays = 'FR';
  return values;
}

export function startsAsCompany(client?: Partial<Client> | null): boolean {
  return (client?.entreprise ?? '').trim() !== '';
}

/** Switching to a private person forgets the company fields. */
export function asPrivatePerson(values: ClientFormValues): ClientFormValues {
  return { ...values, entreprise: '', siret: '', tva_intracommunautaire: '' };
}

/** The first refusal of a submission, or null when the form may be saved. */
export function clientFormError(values: ClientFormValues, company: boolean): string | null {
  if (company && values.entreprise.trim() === '') return 'Veuillez renseigner la raison sociale.';
  if (!company && values.nom.trim() === '') return 'Veuillez renseigner le nom de la personne physique.';
  return null;
}

export function buildClientRecord(values: ClientFormValues, company: boolean, existing?: Partial<Client> | null): ClientRecord {
  const now = nowIso();
  const record: ClientRecord = {
    id: existing?.id ?? newId(),
    nom: values.nom.trim(),
    created_at: existing?.created_at ?? now,
    updated_at: now,
  };
  for (const f of CLIENT_TEXT_FIELDS) {
    if (f === 'nom' || (!company && COMPANY_ONLY.includes(f))) continue;
    const v = values[f].trim();
    // The two selects only offer valid codes.
    if (v !== '') (record as Record<string, unknown>)[f] = v;
  }
  return record;
}

const folded = (s: string | null | undefined) =>
  (s ?? '')
    .normalize('NFD')
    .replace(/[\u0300-\u036f]/g, '')
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, ' ')
    .trim();
const digits = (s: string | null | undefined) => (s ?? '').replace(/\D/g, '');
const nameOf = (c: Partial<Client>) => folded(c.entreprise) || folded(`${c.nom ?? ''} ${c.prenom ?? ''}`);

/** An existing client the new record looks like (same SIRET, or same name and postcode), with the reason. */
export function similarClient(record: ClientRecord, clients: readonly Client[]): { client: Client; reason: string } | null {
  const siret = digits(record.siret);
  const name = nameOf(record);
  const postcode = (record.code_postal ?? '').trim();
  for (const c of clients) {
    if (c.id === record.id) continue;
    if (siret !== '' && digits(c.siret) === siret) return { client: c, reason: 'même SIRET' };
    if (name !== '' && postcode !== '' && nameOf(c) === name && (c.code_postal ?? '').trim() === postcode)
      return { client: c, reason: 'même nom et même code postal' };
  }
  return null;
}

export function similarClientQuestion(found: { client: Client; reason: string }): string {
  const c = found.client;
  const label = c.entreprise?.trim() || [c.prenom, c.nom].filter((s) => s && s.trim()).join(' ');
  const place = [c.code_postal, c.ville].filter((s) => s && s.trim()).join(' ');
  return `Un client semblable existe déjà : ${label}${place ? ` (${place})` : ''}, ${found.reason}. Créer quand même un nouveau client ?`;
}
