// What the interface asks of the desktop shell. In an ordinary browser there
// is no shell: its operations are skipped.
export interface ShellWindow {
  innerSize(): Promise<{ width: number; height: number }>;
  setSize(width: number, height: number): Promise<void>;
  centre(): Promise<void>;
}

export type UpdateCheck = { status: 'unsupported' } | { status: 'up_to_date' } | { status: 'available'; version: string };

export interface DesktopShell {
  window?: ShellWindow;
  checkForUpdates?(force: boolean): Promise<UpdateCheck>;
}

declare global {
  interface Window {
    __tolvaneShell?: DesktopShell;
  }
}

export function desktopShell(): DesktopShell | null {
  return typeof window !== 'undefined' ? (window.__tolvaneShell ?? null) : null;
}

/** The update check; a browser has none. */
export async function checkForUpdates(force: boolean): Promise<UpdateCheck> {
  const shell = desktopShell();
  if (!shell?.checkForUpdates) return { status: 'unsupported' };
  return shell.checkForUpdates(force);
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
