// The messages of the sign-in operations and the checks of the sign-in form.
import { KEY_SETTING, SUPABASE_URL, URL_SETTING } from '../core/backend';

export const UNKNOWN_AUTH_ERROR = "Erreur d'authentification inconnue.";

export function networkMessage(address: string = SUPABASE_URL): string {
  return `Impossible de joindre Supabase (${address}). Vérifie que le projet existe encore, qu'il n'est pas en pause, et que ${URL_SETTING} / ${KEY_SETTING} sont corrects.`;
}

/** A request that could not be sent at all (no answer from the backend). */
export function isNetworkFailure(error: unknown): boolean {
  if (error == null || typeof error !== 'object') return false;
  const e = error as { name?: unknown; status?: unknown; message?: unknown };
  // The client library reports an unsent request as a retryable error without a status.
  if (e.name === 'AuthRetryableFetchError' && (e.status === 0 || e.status == null)) return true;
  if (error instanceof TypeError) {
    const m = String(e.message ?? '').toLowerCase();
    return m.includes('fetch') || m.includes('network') || m.includes('load failed');
  }
  return false;
}

/** The message shown for a failed sign-in operation. */
export function authErrorMessage(error: unknown): string {
  if (isNetworkFailure(error)) return networkMessage();
  if (error instanceof Error) return error.message || UNKNOWN_AUTH_ERROR;
  if (error != null && typeof error === 'object' && typeof (error as { message?: unknown }).message === 'string')
    return (error as { message: string }).message || UNKNOWN_AUTH_ERROR;
  return UNKNOWN_AUTH_ERROR;
}

export type AuthMode = 'signin' | 'signup' | 'forgot';

export const CONSENT_REQUIRED = 'Vous devez accepter les CGU et la Politique de confidentialite pour creer un compte.';
export const PASSWORDS_DIFFER = 'Les mots de passe ne correspondent pas.';
export const PASSWORD_TOO_SHORT = 'Le mot de passe doit contenir au moins 6 caracteres.';
export const SIGNUP_DONE = 'Compte cree ! Verifiez votre email pour confirmer votre inscription.';
export const CHECK_MAILBOX_TITLE = 'Vérifiez votre boîte mail';
export const checkMailboxText = (email: string) =>
  `Un lien de confirmation vient d'être envoyé à ${email}. Ouvrez-le pour activer votre compte (il est valable une heure). Pensez à regarder dans les courriers indésirables.`;
export const CONFIRMATION_RESENT = 'Un nouveau lien de confirmation vient d\'être envoyé.';
export const RESET_LINK_SENT =
  "Si un compte existe pour cette adresse, un e-mail contenant un lien pour choisir un nouveau mot de passe vient d'être envoyé. Le lien est valable une heure.";
export const PASSWORD_UPDATED = 'Votre nouveau mot de passe est enregistré.';
export const EMAIL_REQUIRED = 'Saisissez votre adresse e-mail.';
export const NO_MAIL_RESET = "Ce serveur n'envoie pas d'e-mails : demandez à l'administrateur de réinitialiser votre mot de passe.";

/** The message of a refused "Mot de passe oublié": a server without mail sends the user to its administrator. */
export function resetRefusalMessage(error: unknown): string {
  if ((error as { code?: unknown } | null)?.code === 'email_sending_disabled') return NO_MAIL_RESET;
  return authErrorMessage(error);
}

/** The notice an e-mail link brought back in the address fragment (e.g. the first of two confirmations), or null. */
export function linkNoticeOf(hash: string): string | null {
  const params = new URLSearchParams(hash.replace(/^#/, ''));
  if (params.get('access_token') || params.get('error')) return null;
  const message = params.get('message');
  return message ? message : null;
}

/** The first failing check of the form before any request, or null. */
export function checkSignInForm(input: {
  mode: AuthMode;
  password: string;
  confirmPassword: string;
  consent: boolean;
}): string | null {
  if (input.mode === 'forgot') return null;
  if (input.mode === 'signup') {
    if (input.password !== input.confirmPassword) return PASSWORDS_DIFFER;
    if (!input.consent) return CONSENT_REQUIRED;
  }
  if (input.password.length < 6) return PASSWORD_TOO_SHORT;
  return null;
}
