import { createElement as h, useEffect, useState } from 'react';
import { getSupabase } from '../../core/backend';
import { readEmailLog, type EmailLogEntry } from './emailSend';

const EMPTY = new Map<string, EmailLogEntry>();

export interface EmailLogState {
  log: Map<string, EmailLogEntry>;
  /** The French text of the last failed read, null once a read succeeds. */
  error: string | null;
}

/**
 * The latest sending of each listed document. `refresh` re-reads after a sending
 * of this page; a failed read keeps the previous result and says so.
 */
export function useEmailLog(documentIds: readonly string[], refresh = 0): EmailLogState {
  const [state, setState] = useState<EmailLogState>({ log: EMPTY, error: null });
  const key = documentIds.join(',');
  useEffect(() => {
    if (key === '') return;
    let live = true;
    readEmailLog(getSupabase(), key.split(',')).then(
      (log) => {
        if (live) setState({ log, error: null });
      },
      (e: unknown) => {
        if (live) setState((prev) => ({ log: prev.log, error: e instanceof Error ? e.message : String(e) }));
      },
    );
    return () => {
      live = false;
    };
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
