import { describe, expect, test, vi } from 'vitest';
import {
  checkForUpdates,
  LAST_UPDATE_CHECK_KEY,
  UPDATE_AVAILABLE_EVENT,
  UPDATE_ERROR_EVENT,
  UPDATE_NONE_EVENT,
  type ShellUpdateCheck,
  type UpdateCheckEnv,
} from './shell';

const MINUTE = 60_000;

function memoryStorage(): Storage {
  const data = new Map<string, string>();
  return {
    get length() {
      return data.size;
    },
    clear: () => data.clear(),
    getItem: (k) => data.get(k) ?? null,
    key: (i) => [...data.keys()][i] ?? null,
    removeItem: (k) => void data.delete(k),
    setItem: (k, v) => void data.set(k, String(v)),
  };
}

function env(answer: () => Promise<ShellUpdateCheck>, overrides: Partial<UpdateCheckEnv> = {}) {
  const events: Event[] = [];
  const alerts: string[] = [];
  const calls = vi.fn(answer);
  let clock = 1_000_000_000_000;
  const e: UpdateCheckEnv = {
    shell: { checkForUpdates: calls },
    storage: memoryStorage(),
    now: () => clock,
    alert: (m) => alerts.push(m),
    dispatch: (ev) => void events.push(ev),
    ...overrides,
  };
  return { e, events, alerts, calls, advance: (ms: number) => (clock += ms), now: () => clock };
}

const offer = (): Promise<ShellUpdateCheck> =>
  Promise.resolve({ status: 'available', version: '0.1.18', body: 'Notes', downloadAndInstall: () => Promise.resolve() });
const upToDate = (): Promise<ShellUpdateCheck> => Promise.resolve({ status: 'up_to_date' });
const failing = (): Promise<ShellUpdateCheck> => Promise.reject(new Error('HTTP 500'));

describe('checkForUpdates', () => {
  test('outside the shell: a forced check alerts about the installed application, an automatic one says nothing', async () => {
    const t = env(upToDate, { shell: null });
    expect(await checkForUpdates(false, t.e)).toBe('unsupported');
    expect(t.alerts).toEqual([]);
    expect(await checkForUpdates(true, t.e)).toBe('unsupported');
    expect(t.alerts).toEqual(["Les mises a jour automatiques sont disponibles dans l'application installee."]);
    expect(t.e.storage?.getItem(LAST_UPDATE_CHECK_KEY)).toBeNull();
  });

  test('two automatic checks 10 minutes apart: the second is skipped; a forced one a minute later runs', async () => {
    const t = env(upToDate);
    expect(await checkForUpdates(false, t.e)).toBe('none');
    expect(t.e.storage?.getItem(LAST_UPDATE_CHECK_KEY)).toBe(String(t.now()));
    t.advance(10 * MINUTE);
    expect(await checkForUpdates(false, t.e)).toBe('skipped');
    t.advance(MINUTE);
    expect(await checkForUpdates(true, t.e)).toBe('none');
    expect(t.calls).toHaveBeenCalledTimes(2);
    t.advance(30 * MINUTE);
    expect(await checkForUpdates(false, t.e)).toBe('none');
    expect(t.calls).toHaveBeenCalledTimes(3);
  });

  test('a last check stored ahead of the clock does not hold automatic checks off', async () => {
    const t = env(upToDate);
    t.e.storage?.setItem(LAST_UPDATE_CHECK_KEY, String(t.now() + 5 * MINUTE));
    expect(await checkForUpdates(false, t.e)).toBe('none');
  });

  test.each([
    { what: 'offer, automatic', answer: offer, force: false, result: 'available', events: [UPDATE_AVAILABLE_EVENT] },
    { what: 'offer, forced', answer: offer, force: true, result: 'available', events: [UPDATE_AVAILABLE_EVENT] },
    { what: 'up to date, automatic', answer: upToDate, force: false, result: 'none', events: [] },
    { what: 'up to date, forced', answer: upToDate, force: true, result: 'none', events: [UPDATE_NONE_EVENT] },
    { what: 'failure, automatic', answer: failing, force: false, result: 'error', events: [] },
    { what: 'failure, forced', answer: failing, force: true, result: 'error', events: [UPDATE_ERROR_EVENT] },
  ])('$what', async ({ answer, force, result, events }) => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const t = env(answer);
    expect(await checkForUpdates(force, t.e)).toBe(result);
    expect(t.events.map((e) => e.type)).toEqual(events);
    if (result === 'error') expect(warn).toHaveBeenCalledWith('Verification de mise a jour impossible', expect.any(Error));
    if (result === 'available') {
      const detail = (t.events[0] as CustomEvent).detail;
      expect(detail).toMatchObject({ version: '0.1.18', body: 'Notes' });
      expect(typeof detail.downloadAndInstall).toBe('function');
    }
    warn.mockRestore();
  });
});
