// What the interface asks of the desktop shell. In an ordinary browser there
// is no shell: its operations are skipped.
export interface ShellWindow {
  innerSize(): Promise<{ width: number; height: number }>;
  setSize(width: number, height: number): Promise<void>;
  centre(): Promise<void>;
}

/** Progress of an update's download, in this order: Started, Progress for each chunk, Finished. */
export type UpdateProgressEvent =
  | { event: 'Started'; data: { contentLength?: number } }
  | { event: 'Progress'; data: { chunkLength: number } }
  | { event: 'Finished' };

/** A newer version offered by the shell's updater. */
export interface UpdateOffer {
  version: string;
  body: string;
  /** Downloads the package, checks its signature and installs it; rejects when any step fails. */
  downloadAndInstall(onEvent: (event: UpdateProgressEvent) => void): Promise<void>;
}

export type ShellUpdateCheck = { status: 'up_to_date' } | ({ status: 'available' } & UpdateOffer);

export interface DesktopShell {
  window?: ShellWindow;
  checkForUpdates?(force: boolean): Promise<ShellUpdateCheck>;
  restart?(): Promise<void>;
}

declare global {
  interface Window {
    __tolvaneShell?: DesktopShell;
  }
}

export function desktopShell(): DesktopShell | null {
  return typeof window !== 'undefined' ? (window.__tolvaneShell ?? null) : null;
}

export const LAST_UPDATE_CHECK_KEY = 'brelane:last-update-check';
export const UPDATE_AVAILABLE_EVENT = 'brelane:update-available';
export const UPDATE_NONE_EVENT = 'brelane:update-none';
export const UPDATE_ERROR_EVENT = 'brelane:update-error';
const AUTOMATIC_CHECK_INTERVAL_MS = 30 * 60 * 1000;

export type UpdateCheckAnswer = 'unsupported' | 'skipped' | 'available' | 'none' | 'error';

export interface UpdateCheckEnv {
  shell: DesktopShell | null;
  storage: Storage | undefined;
  now: () => number;
  alert: (message: string) => void;
  dispatch: (event: Event) => void;
}

function defaultEnv(): UpdateCheckEnv {
  return {
    shell: desktopShell(),
    storage: globalThis.localStorage,
    now: () => Date.now(),
    alert: (message) => window.alert(message),
    dispatch: (event) => window.dispatchEvent(event),
  };
}

function lastCheck(storage: Storage | undefined): number | null {
  try {
    const value = Number(storage?.getItem(LAST_UPDATE_CHECK_KEY) ?? '');
    return Number.isFinite(value) && value > 0 ? value : null;
  } catch {
    return null;
  }
}

/**
 * The desktop update check: an automatic one at most every half hour, a forced one
 * (the top bar's button) always. An offer goes to the banner through a window event.
 */
export async function checkForUpdates(force: boolean, env: UpdateCheckEnv = defaultEnv()): Promise<UpdateCheckAnswer> {
  const { shell, storage } = env;
  if (!shell?.checkForUpdates) {
    if (force) env.alert("Les mises a jour automatiques sont disponibles dans l'application installee.");
    return 'unsupported';
  }
  const now = env.now();
  const last = lastCheck(storage);
  // A time ahead of the clock (the clock was set back) does not hold checks off.
  if (!force && last !== null && last <= now && now - last < AUTOMATIC_CHECK_INTERVAL_MS) return 'skipped';
  try {
    storage?.setItem(LAST_UPDATE_CHECK_KEY, String(now));
  } catch {
    // storage refused: the next automatic check runs anyway
  }
  try {
    const result = await shell.checkForUpdates(force);
    if (result.status === 'available') {
      const { version, body, downloadAndInstall } = result;
      env.dispatch(new CustomEvent(UPDATE_AVAILABLE_EVENT, { detail: { version, body, downloadAndInstall } }));
      return 'available';
    }
    if (force) env.dispatch(new CustomEvent(UPDATE_NONE_EVENT));
    return 'none';
  } catch (e) {
    console.warn('Verification de mise a jour impossible', e);
    if (force) env.dispatch(new CustomEvent(UPDATE_ERROR_EVENT));
    return 'error';
  }
}

/** Shrinks a window taller than the screen to the available height and centres it; failures are ignored. */
export async function fitWindow(shell: DesktopShell | null = desktopShell(), availableHeight?: number): Promise<void> {
  const win = shell?.window;
  if (!win) return;
  try {
    const available = availableHeight ?? window.screen.availHeight;
    const { width, height } = await win.innerSize();
    if (height <= available) return;
    await win.setSize(width, available);
    await win.centre();
  } catch {
    // The shell may refuse window changes.
  }
}
