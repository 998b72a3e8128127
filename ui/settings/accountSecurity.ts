// Changing the account's password or e-mail address: what the form checks,
// what it sends, and what it tells the user. A session alone never suffices:
// the server asks for the current password or a code mailed to the account.
import { PASSWORDS_DIFFER, PASSWORD_TOO_SHORT } from '../frame/authMessages';

export const EMAIL_BOTH_CONFIRM =
  "Pour protéger votre compte, le changement se confirme depuis les deux adresses : un lien part vers l'adresse actuelle et un autre vers la nouvelle. L'adresse change une fois les deux liens ouverts.";
export const emailLinksSent = (email: string) =>
  `Deux liens viennent d'être envoyés : l'un à votre adresse actuelle, l'autre à ${email}. Ouvrez les deux pour confirmer le changement (ils sont valables une heure).`;
export const emailChanged = (email: string) => `Votre adresse e-mail est désormais ${email}.`;
export const emailPending = (email: string) => `Changement vers ${email} en attente : ouvrez les liens reçus aux deux adresses.`;
export const EMAIL_SAME = "C'est déjà l'adresse de votre compte.";
export const EMAIL_INVALID = "Saisissez une adresse e-mail valide.";
export const EMAIL_NEEDS_PASSWORD = "Ce serveur ne confirme pas les adresses par e-mail : saisissez votre mot de passe actuel pour changer d'adresse.";
export const CURRENT_PASSWORD_REQUIRED = 'Saisissez votre mot de passe actuel, ou le code reçu par e-mail.';
export const CODE_FORMAT = 'Le code reçu par e-mail compte six chiffres.';
export const CODE_SENT = "Un code à six chiffres vient d'être envoyé à votre adresse e-mail. Il est valable dix minutes.";
export const PASSWORD_CHANGED = 'Votre mot de passe est modifié. Vos autres sessions ont été fermées.';

/** How the user proves, beyond the session, that the account is theirs. */
export type Proof = { kind: 'current'; currentPassword: string } | { kind: 'code'; code: string };

export interface PasswordChange {
  password: string;
  confirmPassword: string;
  proof: Proof;
}

/** The first failing check of the password form, or null. */
export function passwordChangeProblem(input: PasswordChange): string | null {
  if (input.proof.kind === 'current' && input.proof.currentPassword === '') return CURRENT_PASSWORD_REQUIRED;
  if (input.proof.kind === 'code' && !/^\d{6}$/.test(input.proof.code.trim())) return CODE_FORMAT;
  if (input.password.length < 6) return PASSWORD_TOO_SHORT;
  if (input.password !== input.confirmPassword) return PASSWORDS_DIFFER;
  return null;
}

/** The attributes of supabase-js `updateUser` for a password change. */
export function passwordChangeAttributes(input: PasswordChange): { password: string; current_password?: string; nonce?: string } {
  return input.proof.kind === 'current'
    ? { password: input.password, current_password: input.proof.currentPassword }
    : { password: input.password, nonce: input.proof.code.trim() };
}

const EMAIL_SHAPE = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

/** The first failing check of the address form, or null. */
export function emailChangeProblem(input: { email: string; currentEmail: string; askPassword: boolean; currentPassword: string }): string | null {
  const email = input.email.trim().toLowerCase();
  if (!EMAIL_SHAPE.test(email)) return EMAIL_INVALID;
  if (email === input.currentEmail.trim().toLowerCase()) return EMAIL_SAME;
  if (input.askPassword && input.currentPassword === '') return EMAIL_NEEDS_PASSWORD;
  return null;
}

/** What to say once the server accepted an address change: done at once, or waiting for both links. */
export function emailChangeOutcome(user: { email?: string | null; new_email?: string | null }, requested: string): string {
  const wanted = requested.trim().toLowerCase();
  if ((user.email ?? '').toLowerCase() === wanted) return emailChanged(wanted);
  return emailLinksSent(wanted);
}

/** The server refused for want of a proof: the form must ask for the current password. */
export function asksForProof(error: unknown): boolean {
  const code = (error as { code?: unknown } | null)?.code;
  return code === 'reauthentication_needed' || code === 'current_password_mismatch';
}
