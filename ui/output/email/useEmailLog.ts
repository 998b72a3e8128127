import { useEffect, useState } from 'react';
import { getSupabase } from '../../core/backend';
import { readEmailLog, type EmailLogEntry } from './emailSend';

const EMPTY = new Map<string, EmailLogEntry>();

/**
 * The latest sending of each listed document. `refresh` re-reads after a sending
 * of this page; a failed read keeps the previous result.
 */
export function useEmailLog(documentIds: readonly string[], refresh = 0): Map<string, EmailLogEntry> {
  const [log, setLog] = useState<Map<string, EmailLogEntry>>(EMPTY);
  const key = documentIds.join(',');
  useEffect(() => {
    if (key === '') return;
    let live = true;
    void readEmailLog(getSupabase(), key.split(',')).then((found) => {
      if (live && found) setLog(found);
    });
    return () => {
      live = false;
    };
  }, [key, refresh]);
  return log;
}
