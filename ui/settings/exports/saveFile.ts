// Writing an export: in the desktop window through its save dialog and file
// service (its web view takes no downloads), in a browser as a download.
import { desktopShell } from '../../frame/shell';
import { downloadBlob } from '../../output/saving';

interface ShellFiles {
  saveFile(options: { defaultPath: string; filters: { name: string; extensions: string[] }[] }): Promise<string | null>;
  writeFile(path: string, bytes: Uint8Array): Promise<void>;
}

const FILTERS: Record<string, { name: string; extensions: string[] }> = {
  json: { name: 'JSON', extensions: ['json'] },
  csv: { name: 'CSV', extensions: ['csv'] },
  txt: { name: 'Texte', extensions: ['txt'] },
};

/** Saves the text under the name; false when the user cancels the save dialog. */
export async function saveExport(text: string, type: string, fileName: string): Promise<boolean> {
  const shell = desktopShell() as Partial<ShellFiles> | null;
  if (shell?.saveFile && shell.writeFile) {
    const filter = FILTERS[fileName.slice(fileName.lastIndexOf('.') + 1)];
    const path = await shell.saveFile({ defaultPath: fileName, filters: filter ? [filter] : [] });
    if (!path) return false;
    await shell.writeFile(path, new TextEncoder().encode(text));
    return true;
  }
  downloadBlob(new Blob([text], { type }), fileName);
  return true;
}
