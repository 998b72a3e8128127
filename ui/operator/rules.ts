// What the console lets an operator try, and what it says. The backend checks
// every right again; these rules only spare it calls that cannot succeed.
import type { AccountRow, Advice, AuditRow, OperatorRow, SheetDocument, SupportSheet } from './types';

export const AUDIT_LIMIT = 80;

/** Accounts whose e-mail, company name or SIRET holds the term, case aside. */
export function filterAccounts(accounts: readonly AccountRow[], term: string): AccountRow[] {
  const t = term.trim().toLowerCase();
  if (t === '') return [...accounts];
  return accounts.filter((a) => [a.email, a.nom, a.siret].some((v) => typeof v === 'string' && v.toLowerCase().includes(t)));
}

/** What support may do with an invoice of this status. */
export function adviceFor(statut: string): Advice {
  if (statut === 'brouillon')
    return {
      action_recommandee: 'modifier_brouillon',
      correction_autorisee: false,
      raison: 'La facture est encore brouillon : le client peut la modifier lui-meme.',
    };
  if (statut === 'emise' || statut === 'envoyee' || statut === 'en_retard')
    return {
      action_recommandee: 'retour_brouillon',
      correction_autorisee: true,
      raison: 'Retour brouillon SAV autorise si la facture n est pas payee.',
    };
  if (statut === 'payee')
    return {
      action_recommandee: 'avoir_obligatoire',
      correction_autorisee: false,
      raison: 'Facture payee : avoir obligatoire, pas de retour brouillon.',
    };
  return {
    action_recommandee: 'aucune_modification',
    correction_autorisee: false,
    raison: 'Facture annulee ou statut non corrigeable directement.',
  };
}

export type Checked<T> = { ok: true; value: T } | { ok: false; error: string };

export function checkOperatorEmail(raw: string): Checked<string> {
  const email = raw.trim().toLowerCase();
  if (email === '' || !email.includes('@')) return { ok: false, error: 'Renseigne un email admin valide.' };
  return { ok: true, value: email };
}

/** Refuses switching off one's own active access before anything is asked. */
export function checkToggle(target: OperatorRow, selfEmail: string | null | undefined): Checked<boolean> {
  if (target.actif && selfEmail != null && target.email.toLowerCase() === selfEmail.trim().toLowerCase())
    return { ok: false, error: "Tu ne peux pas desactiver ton propre acces admin depuis l'interface." };
  return { ok: true, value: !target.actif };
}

export function checkInvoiceQuery(accountId: string | null, query: string): Checked<string> {
  if (!accountId) return { ok: false, error: "Selectionne d'abord un utilisateur dans la liste des comptes." };
  const q = query.trim();
  if (q.length < 2) return { ok: false, error: 'Renseigne au moins 2 caracteres : numero de facture ou nom de client.' };
  return { ok: true, value: q };
}

/** A whole number of at least 0, written plainly ("2.5", "-1", "1e3" are refused). */
export function checkCounterValue(accountId: string | null, raw: string): Checked<number> {
  const text = raw.trim();
  const value = Number(text);
  if (!accountId || !/^\d+$/.test(text) || !Number.isSafeInteger(value))
    return { ok: false, error: 'Selectionne un utilisateur et renseigne une valeur entiere positive.' };
  return { ok: true, value };
}

/** The profile fields support may correct, in the form's order. */
export const PROFILE_FIELDS: readonly { key: string; label: string; kind?: 'number' | 'box' }[] = [
  { key: 'nom', label: 'Raison sociale' },
  { key: 'forme_juridique', label: 'Forme juridique' },
  { key: 'siret', label: 'SIRET' },
  { key: 'tva_intracommunautaire', label: 'TVA intracom.' },
  { key: 'rcs_ville', label: 'RCS' },
  { key: 'capital_social', label: 'Capital social' },
  { key: 'adresse', label: 'Adresse' },
  { key: 'code_postal', label: 'Code postal' },
  { key: 'ville', label: 'Ville' },
  { key: 'telephone', label: 'Telephone' },
  { key: 'email', label: 'Email entreprise' },
  { key: 'taux_tva_defaut', label: 'TVA par defaut', kind: 'number' },
  { key: 'franchise_tva', label: 'Franchise TVA', kind: 'box' },
  { key: 'conditions_paiement_defaut', label: 'Conditions paiement' },
  { key: 'penalites_retard_defaut', label: 'Penalites retard' },
  { key: 'escompte_defaut', label: 'Escompte' },
  { key: 'mediateur_nom', label: 'Mediateur' },
  { key: 'mediateur_url', label: 'URL mediateur' },
];

export type ProfileForm = Record<string, string | boolean>;

export function profileForm(profil: Record<string, unknown> | null | undefined): ProfileForm {
  const p = profil ?? {};
  const form: ProfileForm = {};
  for (const f of PROFILE_FIELDS) {
    const v = p[f.key];
    if (f.kind === 'box') form[f.key] = v === true;
    else if (f.kind === 'number') form[f.key] = v == null || v === '' ? '20' : String(v);
    else form[f.key] = v == null ? '' : String(v);
  }
  return form;
}

/** The eighteen fields, the rate as a number (empty gives 0). */
export function profilePatch(form: ProfileForm): Record<string, string | number | boolean> {
  const patch: Record<string, string | number | boolean> = {};
  for (const f of PROFILE_FIELDS) {
    const v = form[f.key];
    if (f.kind === 'box') patch[f.key] = v === true;
    else if (f.kind === 'number') {
      const n = Number(String(v ?? '').trim().replace(',', '.'));
      patch[f.key] = String(v ?? '').trim() === '' || !Number.isFinite(n) ? 0 : n;
    } else patch[f.key] = typeof v === 'string' ? v : '';
  }
  return patch;
}

function detailValue(v: unknown): string {
  if (v == null || v === '') return '-';
  if (typeof v === 'object') return JSON.stringify(v);
  return String(v);
}

/** "key: value | key: value", or "Aucun detail". */
export function auditDetailLine(detail: AuditRow['detail']): string {
  if (detail == null || typeof detail !== 'object' || Array.isArray(detail)) return 'Aucun detail';
  const entries = Object.entries(detail);
  if (entries.length === 0) return 'Aucun detail';
  return entries.map(([k, v]) => `${k}: ${detailValue(v)}`).join(' | ');
}

/** The loaded audit rows about one account: aimed at it, or naming it as user_id. */
export function accountHistory(audit: readonly AuditRow[], accountId: string): AuditRow[] {
  return audit.filter((r) => r.cible_id === accountId || (typeof r.detail?.user_id === 'string' && r.detail.user_id === accountId));
}

/** The sheet's invoices, then its quotes, the first ten. */
export function recentDocuments(sheet: SupportSheet): SheetDocument[] {
  return [...(sheet.dernieres_factures ?? []), ...(sheet.derniers_devis ?? [])].slice(0, 10);
}

const pad2 = (n: number) => String(n).padStart(2, '0');

/** "DD/MM/YYYY HH:MM" in local time, or null when unreadable. */
export function formatDateTime(value: string | null | undefined): string | null {
  if (!value) return null;
  const d = new Date(value);
  if (Number.isNaN(d.getTime())) return null;
  return `${pad2(d.getDate())}/${pad2(d.getMonth() + 1)}/${d.getFullYear()} ${pad2(d.getHours())}:${pad2(d.getMinutes())}`;
}

export const accountName = (a: Pick<AccountRow, 'nom'>) => (a.nom && a.nom.trim() !== '' ? a.nom : 'Entreprise non renseignee');

export const caEncaisse = (accounts: readonly AccountRow[]) =>
  accounts.reduce((sum, a) => sum + (typeof a.ca_total === 'number' && Number.isFinite(a.ca_total) ? a.ca_total : 0), 0);
