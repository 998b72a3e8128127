/** The text of a failure: its message, else the backend's error_description, else the error serialised. */
export function errorText(error: unknown): string {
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
