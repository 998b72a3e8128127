// The console's state: what is loaded, what is chosen, and the one action
// running at a time. Every action clears the messages, runs, then reads the
// lists and the journal again so that its audit row shows at once.
import { useCallback, useEffect, useRef, useState } from 'react';
import { errorText } from '../kit';
import type { Confirmation } from './confirmations';
import * as rpc from './rpc';
import { AUDIT_LIMIT, profileForm, type ProfileForm } from './rules';
import type { AccountRow, AuditRow, OperatorRow, ReviewedInvoice, RpcCheck, SupportSheet } from './types';

export interface PendingConfirmation extends Confirmation {
  key: string;
  run: () => Promise<string | void>;
}

const message = (e: unknown) => errorText(e);
const joinLines = (...texts: string[]) => texts.filter((t) => t !== '').join('\n');

export function useOperatorConsole() {
  const [accounts, setAccounts] = useState<AccountRow[]>([]);
  const [admins, setAdmins] = useState<OperatorRow[]>([]);
  const [audit, setAudit] = useState<AuditRow[]>([]);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState('');
  const [success, setSuccess] = useState('');
  const [checks, setChecks] = useState<RpcCheck[] | null>(null);
  const [busy, setBusy] = useState<string | null>(null);
  const [pending, setPending] = useState<PendingConfirmation | null>(null);

  const [selected, setSelected] = useState<AccountRow | null>(null);
  const [sheet, setSheet] = useState<SupportSheet | null>(null);
  const [sheetLoading, setSheetLoading] = useState(false);
  const [form, setForm] = useState<ProfileForm>(() => profileForm(null));
  const [reviewed, setReviewed] = useState<ReviewedInvoice | null>(null);
  const [results, setResults] = useState<ReviewedInvoice[]>([]);
  const [query, setQuery] = useState('');
  const [counterValue, setCounterValue] = useState('');

  // One action at a time, even on a double click before React redraws.
  const running = useRef(false);

  /** Reads the three lists, each on its own; answers the failures, one per line. */
  const load = useCallback(async (): Promise<string> => {
    setLoading(true);
    const [u, a, j] = await Promise.allSettled([rpc.adminListUsers(), rpc.adminListAdmins(), rpc.adminGetAuditLog(AUDIT_LIMIT)]);
    const failures: string[] = [];
    if (u.status === 'fulfilled') setAccounts(u.value);
    else (setAccounts([]), failures.push(message(u.reason)));
    if (a.status === 'fulfilled') setAdmins(a.value);
    else (setAdmins([]), failures.push(message(a.reason)));
    if (j.status === 'fulfilled') setAudit(j.value);
    else (setAudit([]), failures.push(message(j.reason)));
    setLoading(false);
    return failures.join('\n');
  }, []);

  const readSheet = useCallback(async (account: AccountRow) => {
    setSheetLoading(true);
    try {
      const s = await rpc.adminGetUserSupport(account.id);
      setSheet(s);
      setForm(profileForm(s?.profil));
    } finally {
      setSheetLoading(false);
    }
  }, []);

  const refresh = useCallback(async () => {
    setError('');
    setError(await load());
  }, [load]);

  useEffect(() => {
    void refresh();
  }, [refresh]);

  /** Runs one action: messages cleared, busy mark, then a fresh read of everything. */
  const runAction = useCallback(
    async (key: string, work: () => Promise<string | void>) => {
      if (running.current) return;
      running.current = true;
      setError('');
      setSuccess('');
      setBusy(key);
      let failure = '';
      try {
        const done = await work();
        if (typeof done === 'string') setSuccess(done);
      } catch (e) {
        failure = message(e);
      }
      const reloadFailures = await load();
      setError(joinLines(failure, reloadFailures));
      setBusy(null);
      running.current = false;
    },
    [load],
  );

  /** A check that failed before any call: its message, nothing sent. */
  const refuse = useCallback((text: string) => {
    setSuccess('');
    setError(text);
  }, []);

  const ask = useCallback((key: string, confirmation: Confirmation, run: () => Promise<string | void>) => {
    setPending({ key, ...confirmation, run });
  }, []);

  const confirmPending = useCallback(async () => {
    if (!pending || running.current) return;
    await runAction(pending.key, pending.run);
    setPending(null);
  }, [pending, runAction]);

  const openAccount = useCallback(
    (account: AccountRow) => {
      setSelected(account);
      setSheet(null);
      setResults([]);
      setReviewed(null);
      setQuery('');
      setCounterValue('');
      void runAction(`open:${account.id}`, () => readSheet(account));
    },
    [readSheet, runAction],
  );

  return {
    accounts,
    admins,
    audit,
    loading,
    error,
    success,
    checks,
    setChecks,
    busy,
    pending,
    selected,
    sheet,
    sheetLoading,
    form,
    setForm,
    reviewed,
    setReviewed,
    results,
    setResults,
    query,
    setQuery,
    counterValue,
    setCounterValue,
    setSuccess,
    setError,
    refresh,
    runAction,
    refuse,
    ask,
    confirmPending,
    cancelPending: () => setPending(null),
    openAccount,
    readSheet,
  };
}

export type OperatorConsole = ReturnType<typeof useOperatorConsole>;
