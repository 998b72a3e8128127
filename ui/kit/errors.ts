export const UNREACHABLE_TEXT = "Serveur injoignable : vérifiez votre connexion. Rien n'a été perdu, réessayez.";

// What browsers and Node say when a request could not be sent at all; the client library passes it on,
// alone or inside a message of ours ("Erreur preparation PDF : Failed to fetch").
const UNSENT = /(TypeError: )?(Failed to fetch|fetch failed|NetworkError when attempting to fetch resource\.?|Network request failed)|^(TypeError: )?Load failed/i;

/** A request that never reached the server (no answer at all), whichever part of the client library sent it. */
export function isUnreachable(error: unknown): boolean {
  if (error == null || typeof error !== 'object') return false;
  const e = error as { name?: unknown; message?: unknown; status?: unknown };
  const message = typeof e.message === 'string' ? e.message : '';
  if (e.name === 'FunctionsFetchError') return true;
  if (e.name === 'AuthRetryableFetchError' && (e.status === 0 || e.status == null)) return true;
  return UNSENT.test(message);
}

/** The text of a failure: its message, else the backend's error_description, else the error serialised. */
export function errorText(error: unknown): string {
  if (isUnreachable(error)) {
    const message = (error as { message?: unknown }).message;
    return typeof message === 'string' && UNSENT.test(message) ? message.replace(UNSENT, UNREACHABLE_TEXT) : UNREACHABLE_TEXT;
  }
  if (error != null && typeof error === 'object') {
    const e = error as { message?: unknown; error_description?: unknown };
    if (typeof e.message === 'string' && e.message !== '') return e.message;
    if (typeof e.error_description === 'string' && e.error_description !== '') return e.error_description;
  }
  try {
    return JSON.stringify(error) ?? String(error);
  } catch {
    return String(error);
  }
}
