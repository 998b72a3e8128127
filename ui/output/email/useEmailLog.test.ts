// @vitest-environment happy-dom
import { cleanup, renderHook, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { EmailLogEntry } from './emailSend';
import { forgetEmailLogs, useEmailLog } from './useEmailLog';

beforeEach(forgetEmailLogs);
afterEach(cleanup);

const sent = (id: string, to: string): [string, EmailLogEntry] => [id, { documentId: id, sentAt: '2026-01-01T10:00:00Z', toEmail: to, statut: 'sent' }];

function logReader() {
  const read = vi.fn(async (ids: readonly string[]) => new Map(ids.filter((id) => id !== 'b').map((id) => sent(id, `${id}@exemple.fr`))));
  return read;
}

describe('useEmailLog', () => {
  it('reads once per list of ids: a new array of the same ids, or coming back to the page, reads nothing', async () => {
    const read = logReader();
    const first = renderHook(({ ids }) => useEmailLog(ids, 0, read), { initialProps: { ids: ['a', 'b'] } });
    await waitFor(() => expect(first.result.current.log.get('a')?.toEmail).toBe('a@exemple.fr'));
    first.rerender({ ids: ['a', 'b'] });
    first.unmount();
    // Back on the page: the marks are there at once.
    const again = renderHook(({ ids }) => useEmailLog(ids, 0, read), { initialProps: { ids: ['a', 'b'] } });
    expect(again.result.current.log.get('a')?.toEmail).toBe('a@exemple.fr');
    expect(read).toHaveBeenCalledTimes(1);
    // A new document changes the list: read again.
    again.rerender({ ids: ['a', 'b', 'c'] });
    await waitFor(() => expect(again.result.current.log.has('c')).toBe(true));
    expect(read).toHaveBeenCalledTimes(2);
    expect(read).toHaveBeenLastCalledWith(['a', 'b', 'c']);
  });

  it('re-reads after a sending of the page, and keeps the previous marks with a French notice when a read fails', async () => {
    let fail = false;
    const read = vi.fn(async (ids: readonly string[]) => {
      if (fail) throw new Error("Les envois par e-mail n'ont pas pu être lus : réseau");
      return new Map(ids.map((id) => sent(id, 'x@exemple.fr')));
    });
    const hook = renderHook(({ refresh }) => useEmailLog(['a'], refresh, read), { initialProps: { refresh: 0 } });
    await waitFor(() => expect(hook.result.current.log.size).toBe(1));
    hook.rerender({ refresh: 1 });
    await waitFor(() => expect(read).toHaveBeenCalledTimes(2));
    fail = true;
    hook.rerender({ refresh: 2 });
    await waitFor(() => expect(hook.result.current.error).toMatch(/^Les envois par e-mail n'ont pas pu être lus/));
    expect(hook.result.current.log.get('a')?.toEmail).toBe('x@exemple.fr');
  });

  it('reads nothing for an empty list', () => {
    const read = logReader();
    const hook = renderHook(() => useEmailLog([], 0, read));
    expect(hook.result.current.log.size).toBe(0);
    expect(read).not.toHaveBeenCalled();
  });
});
