// Submitting an invoice to Chorus Pro and refreshing its status through the
// backend's two server functions. The PISTE credentials are passed through
// for the call and kept nowhere.
import { FunctionsHttpError } from '@supabase/supabase-js';
import { dbUpdateFacture, getSupabase, nowIso, type ChorusStatus, type Client, type Facture, type Profil } from '../../../core';
import { genererFacturXML, type WithClient } from '../../../output';

function setting(name: string, fallback: string): string {
  const value = (import.meta.env as Record<string, string | undefined> | undefined)?.[name];
  return typeof value === 'string' && value.trim() !== '' ? value.trim() : fallback;
}

/** The Chorus Pro portal and the PISTE developer portal, overridable at build time. */
export const CHORUS_PORTAL_URL = setting('VITE_CHORUS_PORTAL_URL', 'https://chorus-pro.gouv.fr');
export const PISTE_PORTAL_URL = setting('VITE_PISTE_PORTAL_URL', 'https://piste.gouv.fr');

export const CHORUS_LABELS: Record<ChorusStatus, string> = {
  non_envoye: 'Non envoyée',
  en_attente: 'En attente de traitement',
  integre: 'Intégrée',
  en_cours: 'En cours de traitement',
  mandate: 'Mandatée',
  mis_en_paiement: 'Mise en paiement',
  paye: 'Payée',
  rejete: 'Rejetée',
  suspendu: 'Suspendue',
};

export type ChorusTone = 'grey' | 'blue' | 'green' | 'red' | 'orange';

export const CHORUS_TONES: Record<ChorusStatus, ChorusTone> = {
  non_envoye: 'grey',
  en_attente: 'blue',
  integre: 'blue',
  en_cours: 'blue',
  mandate: 'green',
  mis_en_paiement: 'green',
  paye: 'green',
  rejete: 'red',
  suspendu: 'orange',
};

export interface Credentials {
  clientId: string;
  clientSecret: string;
  sandbox: boolean;
}

export const blankCredentials = (): Credentials => ({ clientId: '', clientSecret: '', sandbox: true });
export const credentialsComplete = (c: Credentials) => c.clientId.trim() !== '' && c.clientSecret.trim() !== '';

/** Base64 of the text's UTF-8 bytes. */
export function utf8Base64(text: string): string {
  const bytes = new TextEncoder().encode(text);
  let binary = '';
  for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(binary);
}

export function submitBody(c: Credentials, profil: Profil, client: Client | null | undefined, facture: Facture, xml: string): Record<string, unknown> {
  const body: Record<string, unknown> = {
    clientId: c.clientId,
    clientSecret: c.clientSecret,
    sandbox: c.sandbox,
    siretEmetteur: profil.siret,
  };
  if (client?.siret) body.siretDestinataire = client.siret;
  body.numeroDossier = facture.numero;
  body.xmlBase64 = utf8Base64(xml);
  return body;
}

/** What the dialog needs from outside; replaced in tests. */
export interface ChorusDeps {
  invoke: (name: string, body: Record<string, unknown>) => Promise<Record<string, unknown>>;
  xml: (facture: WithClient<Facture>, profil: Profil) => Promise<string>;
  save: (facture: Facture) => Promise<Facture>;
  now: () => Date;
}

async function invokeFunction(name: string, body: Record<string, unknown>): Promise<Record<string, unknown>> {
  const { data, error } = await getSupabase().functions.invoke(name, { body });
  if (error) {
    let message = error instanceof Error ? error.message : String(error);
    if (error instanceof FunctionsHttpError) {
      try {
        const answer = (await (error.context as Response).json()) as { error?: unknown };
        if (typeof answer.error === 'string' && answer.error !== '') message = answer.error;
      } catch {
        // not JSON: keep the transport's message
      }
    }
    throw new Error(message);
  }
  const answer = (data ?? {}) as Record<string, unknown>;
  if (typeof answer.error === 'string' && answer.error !== '') throw new Error(answer.error);
  return answer;
}

export const defaultChorusDeps: ChorusDeps = {
  invoke: invokeFunction,
  xml: genererFacturXML,
  save: (f) => dbUpdateFacture({ ...f }),
  now: () => new Date(),
};

/** The reason the submission cannot start, or null. */
export function submitProblem(profil: Profil | null, c: Credentials): string | null {
  if (!profil) return "Renseignez d'abord le profil entreprise.";
  if (!profil.siret?.trim()) return 'Le SIRET est requis pour Chorus Pro.';
  if (!credentialsComplete(c)) return 'Renseignez les credentials PISTE.';
  return null;
}

/** Deposits the invoice and saves it as awaiting processing; throws with the text to show. */
export async function submitToChorus(facture: Facture, profil: Profil, clients: readonly Client[], c: Credentials, deps: ChorusDeps = defaultChorusDeps): Promise<Facture> {
  const client = clients.find((x) => x.id === facture.client_id) ?? null;
  const xml = await deps.xml({ ...facture, client }, profil);
  const answer = await deps.invoke('chorus-pro-submit', submitBody(c, profil, client, facture, xml));
  const idDepot = typeof answer.idDepot === 'string' || typeof answer.idDepot === 'number' ? String(answer.idDepot) : '';
  if (!idDepot) throw new Error('Reponse inattendue de Chorus Pro.');
  const date = typeof answer.dateDepot === 'string' && answer.dateDepot !== '' ? answer.dateDepot : deps.now().toISOString().slice(0, 10);
  return deps.save({ ...facture, chorus_status: 'en_attente', chorus_id_depot: idDepot, chorus_date_envoi: date, updated_at: nowIso() });
}

/** Reads the deposit's status and saves it on the invoice; throws with the text to show. */
export async function refreshChorus(facture: Facture, c: Credentials, deps: ChorusDeps = defaultChorusDeps): Promise<Facture> {
  const answer = await deps.invoke('chorus-pro-status', { clientId: c.clientId, clientSecret: c.clientSecret, sandbox: c.sandbox, idDepot: facture.chorus_id_depot });
  const statut = typeof answer.statut === 'string' && answer.statut in CHORUS_TONES ? (answer.statut as ChorusStatus) : 'en_attente';
  const commentaire = typeof answer.commentaire === 'string' && answer.commentaire !== '' ? answer.commentaire : facture.chorus_commentaire;
  return deps.save({ ...facture, chorus_status: statut, chorus_commentaire: commentaire, updated_at: nowIso() });
}
