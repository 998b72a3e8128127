// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { saveExport } from './saveFile';

afterEach(() => {
  delete (window as unknown as { __tolvaneShell?: unknown }).__tolvaneShell;
  vi.restoreAllMocks();
});

function fakeShell(answer: string | null) {
  const calls = { save: [] as unknown[], written: [] as [string, string][] };
  (window as unknown as { __tolvaneShell: unknown }).__tolvaneShell = {
    saveFile: async (options: unknown) => (calls.save.push(options), answer),
    writeFile: async (path: string, bytes: Uint8Array) => void calls.written.push([path, new TextDecoder().decode(bytes)]),
  };
  return calls;
}

describe('saving an export', () => {
  it('goes through the save dialog of the desktop window, in UTF-8', async () => {
    const calls = fakeShell('/home/marie/732829320FEC20251231.txt');
    await expect(saveExport('Écritures\r\n', 'text/plain', '732829320FEC20251231.txt')).resolves.toBe(true);
    expect(calls.save).toEqual([{ defaultPath: '732829320FEC20251231.txt', filters: [{ name: 'Texte', extensions: ['txt'] }] }]);
    expect(calls.written).toEqual([['/home/marie/732829320FEC20251231.txt', 'Écritures\r\n']]);
  });

  it('writes nothing when the dialog is cancelled', async () => {
    const calls = fakeShell(null);
    await expect(saveExport('{}', 'application/json', 'brelane-sauvegarde-2025-12-31.json')).resolves.toBe(false);
    expect(calls.written).toEqual([]);
  });

  it('is a download in a browser', async () => {
    const clicked: string[] = [];
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      clicked.push(this.download);
    });
    await expect(saveExport('"a"', 'text/csv', 'brelane-comptable-2025.csv')).resolves.toBe(true);
    expect(clicked).toEqual(['brelane-comptable-2025.csv']);
  });
});
