import { createElement as h, useEffect, useMemo, useState } from 'react';
import { getSupabase } from '../../core/backend';
import { readEmailLog, type EmailLogEntry } from './emailSend';

const EMPTY = new Map<string, EmailLogEntry>();

export interface EmailLogState {
  log: Map<string, EmailLogEntry>;
  /** The French text of the last failed read, null once a read succeeds. */
  error: string | null;
}

type Reader = (documentIds: readonly string[]) => Promise<Map<string, EmailLogEntry>>;

// The last logs read, by list of ids: coming back to a page whose documents did not change
// reads nothing again. A few lists only (the quotes, the invoices).
const lastRead = new Map<string, Map<string, EmailLogEntry>>();
const KEPT = 4;

function remember(key: string, log: Map<string, EmailLogEntry>) {
  lastRead.delete(key);
  lastRead.set(key, log);
  for (const old of lastRead.keys()) {
    if (lastRead.size <= KEPT) break;
    lastRead.delete(old);
  }
}

/** Forgets the logs read (a new session reads afresh). */
export function forgetEmailLogs() {
  lastRead.clear();
}

/**
 * The latest sending of each given document, read once per change of the list of ids (pass
 * the store's documents, not the filtered rows, so a search reads nothing). `refresh` re-reads
 * after a sending of this page; a failed read keeps the previous result and says so.
 */
export function useEmailLog(documentIds: readonly string[], refresh = 0, read: Reader = (ids) => readEmailLog(getSupabase(), ids)): EmailLogState {
  const key = useMemo(() => documentIds.join(','), [documentIds]);
  const [state, setState] = useState<EmailLogState>(() => ({ log: lastRead.get(key) ?? EMPTY, error: null }));
  useEffect(() => {
    if (key === '') return;
    const known = lastRead.get(key);
    if (known && refresh === 0) {
      setState((prev) => (prev.log === known && prev.error === null ? prev : { log: known, error: null }));
      return;
    }
    let live = true;
    read(key.split(',')).then(
      (log) => {
        remember(key, log);
        if (live) setState({ log, error: null });
      },
      (e: unknown) => {
        if (live) setState((prev) => ({ log: prev.log, error: e instanceof Error ? e.message : String(e) }));
      },
    );
    return () => {
      live = false;
    };
    // The reader is fixed for a page's life.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key, refresh]);
  return state;
}

/** Says that the "sent" marks may be missing, rather than letting them vanish unnoticed. */
export function EmailLogNotice({ error }: { error: string | null }) {
  if (!error) return null;
  return h(
    'p',
    { role: 'alert', className: 'rounded-lg border border-amber-300 bg-amber-50 px-3 py-2 text-sm text-amber-900 dark:border-amber-700 dark:bg-amber-950/60 dark:text-amber-100' },
    `${error} Les mentions « Envoyé » peuvent manquer ; rechargez la page pour réessayer.`,
  );
}
