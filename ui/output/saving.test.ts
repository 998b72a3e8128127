// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { enregistrerPDF, ouvrirPDF } from './saving';

const bytes = new TextEncoder().encode('%PDF-1.4\n%%EOF\n');

function fakeShell(answer: string | null, fail: { write?: string; open?: string } = {}) {
  const calls = {
    save: [] as unknown[],
    written: [] as { path: string; bytes: Uint8Array }[],
    opened: [] as string[],
  };
  const shell = {
    saveFile: async (options: unknown) => (calls.save.push(options), answer),
    writeFile: async (path: string, data: Uint8Array) => {
      if (fail.write) throw new Error(fail.write);
      calls.written.push({ path, bytes: data });
    },
    open: async (target: string) => {
      if (fail.open) throw new Error(fail.open);
      calls.opened.push(target);
    },
  };
  (window as unknown as { __tolvaneShell: unknown }).__tolvaneShell = shell;
  return calls;
}

afterEach(() => {
  delete (window as unknown as { __tolvaneShell?: unknown }).__tolvaneShell;
  vi.restoreAllMocks();
});

describe('saving in the desktop window', () => {
  it('asks the save dialog with the PDF filter, writes the bytes there and returns the path', async () => {
    const calls = fakeShell('/home/marie/Devis_D260001.pdf');
    const path = await enregistrerPDF(new Blob([bytes], { type: 'application/pdf' }), 'Devis_D260001.pdf');
    expect(path).toBe('/home/marie/Devis_D260001.pdf');
    expect(calls.save).toEqual([{ defaultPath: 'Devis_D260001.pdf', filters: [{ name: 'PDF', extensions: ['pdf'] }] }]);
    expect(calls.written.map((w) => [w.path, Array.from(w.bytes)])).toEqual([
      ['/home/marie/Devis_D260001.pdf', Array.from(bytes)],
    ]);
  });

  it('writes and opens nothing when the dialog is cancelled', async () => {
    const calls = fakeShell(null);
    expect(await enregistrerPDF(bytes, 'f.pdf')).toBeNull();
    await ouvrirPDF(bytes, 'f.pdf');
    expect(calls.written).toEqual([]);
    expect(calls.opened).toEqual([]);
  });

  it('opens the file it has just saved', async () => {
    const calls = fakeShell('/tmp/Facture_F1.pdf');
    await ouvrirPDF(bytes, 'Facture_F1.pdf');
    expect(calls.opened).toEqual(['/tmp/Facture_F1.pdf']);
  });

  it('names the failing step in its message', async () => {
    fakeShell('/tmp/a.pdf', { write: 'disque plein' });
    await expect(enregistrerPDF(bytes, 'a.pdf')).rejects.toThrow('Enregistrement PDF impossible : disque plein');
    fakeShell('/tmp/a.pdf', { open: 'Lien refuse : /tmp/a.pdf' });
    await expect(ouvrirPDF(bytes, 'a.pdf')).rejects.toThrow('Ouverture PDF impossible : Lien refuse : /tmp/a.pdf');
  });

  it('downloads in a browser, where there is no shell', async () => {
    const click = vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(() => {});
    expect(await enregistrerPDF(bytes, 'Devis.pdf')).toBeNull();
    expect(click).toHaveBeenCalledTimes(1);
  });
});
