// The local error log handed to support: the last few unexpected errors of
// this device, kept in local storage.
import { APP_VERSION } from './identity';

export const ERROR_LOG_KEY = 'brelane_error_log';
export const ERROR_LOG_MAX = 10;
export const ERROR_LOG_MAX_AGE_MS = 7 * 24 * 60 * 60 * 1000;
export const STACK_MAX = 2000;

/** The type of an error that stopped a page (caught by the error screen). */
export const PAGE_ERROR_TYPE = 'page.error';

export interface ErrorLogEntry {
  app: 'BRELANE';
  version: string;
  date: string;
  type: string;
  message: string;
  stack: string | null;
  componentStack: string | null;
  url: string;
  userAgent: string;
}

const cut = (text: string | null | undefined): string | null =>
  typeof text === 'string' && text !== '' ? text.slice(0, STACK_MAX) : null;

/** A thrown value as an entry: the message of an error, else the value as text. */
export function makeEntry(
  type: string,
  error: unknown,
  componentStack: string | null = null,
  now: Date = new Date(),
): ErrorLogEntry {
  const isError = error instanceof Error;
  let message: string;
  if (isError) message = error.message;
  else if (typeof error === 'string') message = error;
  else {
    try {
      message = JSON.stringify(error) ?? String(error);
    } catch {
      message = String(error);
    }
  }
  return {
    app: 'BRELANE',
    version: APP_VERSION,
    date: now.toISOString(),
    type,
    message,
    stack: isError ? cut(error.stack) : null,
    componentStack: cut(componentStack),
    url: typeof window !== 'undefined' ? window.location.href : '',
    userAgent: typeof navigator !== 'undefined' ? navigator.userAgent : '',
  };
}

function parse(text: string | null): ErrorLogEntry[] {
  if (text == null || text === '') return [];
  const list: unknown = JSON.parse(text);
  if (!Array.isArray(list)) throw new Error('not a list');
  return list.filter((e): e is ErrorLogEntry => e != null && typeof e === 'object');
}

/** The stored entries, oldest first; an unreadable log counts as empty. */
export function readErrorLog(storage: Storage | undefined = globalThis.localStorage): ErrorLogEntry[] {
  try {
    return parse(storage?.getItem(ERROR_LOG_KEY) ?? null);
  } catch {
    return [];
  }
}

/**
 * Keeps the entries of the last seven days, adds this one with its stacks cut,
 * keeps the last ten. Any storage failure drops the entry without a word:
 * the log must never become an error of its own.
 */
export function addErrorLogEntry(
  entry: ErrorLogEntry,
  storage: Storage | undefined = globalThis.localStorage,
  now: number = Date.now(),
): void {
  try {
    if (!storage) return;
    const kept = parse(storage.getItem(ERROR_LOG_KEY)).filter((e) => {
      const t = Date.parse(String(e.date));
      return Number.isFinite(t) && now - t < ERROR_LOG_MAX_AGE_MS;
    });
    kept.push({ ...entry, stack: cut(entry.stack), componentStack: cut(entry.componentStack) });
    storage.setItem(ERROR_LOG_KEY, JSON.stringify(kept.slice(-ERROR_LOG_MAX)));
  } catch {
    // unreadable list or full storage
  }
}

export function clearErrorLog(storage: Storage | undefined = globalThis.localStorage): void {
  try {
    storage?.removeItem(ERROR_LOG_KEY);
  } catch {
    // storage refused: nothing to clear
  }
}

/** The entries as support reads them: each as indented JSON, separated by a "---" line. */
export function errorLogText(entries: readonly ErrorLogEntry[]): string {
  return entries.map((e) => JSON.stringify(e, null, 2)).join('\n---\n');
}

/**
 * Copies a text for support; when the clipboard refuses, shows it in a prompt
 * so that it can still be copied by hand. Resolves true when it reached the clipboard.
 */
export async function copyForSupport(text: string): Promise<boolean> {
  try {
    await navigator.clipboard.writeText(text);
    return true;
  } catch {
    window.prompt('Diagnostic a transmettre au support', text);
    return false;
  }
}

let listening = false;

/** Records uncaught errors and unhandled rejections, once per page life. */
export function installErrorListeners(target: Window = window): void {
  if (listening) return;
  listening = true;
  target.addEventListener('error', (event: ErrorEvent) => {
    const entry = makeEntry('window.error', event.error ?? event.message);
    if (!(event.error instanceof Error) && event.message) entry.message = event.message;
    addErrorLogEntry(entry);
  });
  target.addEventListener('unhandledrejection', (event: PromiseRejectionEvent) => {
    addErrorLogEntry(makeEntry('unhandledrejection', event.reason));
  });
}
