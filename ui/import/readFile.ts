// A chosen file as a table: CSV and text files, .xlsx, .xls and .ods workbooks.
import { parseCsv } from './csv';
import { parseSpreadsheet } from './spreadsheet';
import type { ParsedFile } from './table';

export const UNSUPPORTED = 'Format non supporté. Utilisez un fichier CSV ou Excel (.xlsx).';
export const UNREADABLE = 'Impossible de lire ce fichier. Vérifiez qu\'il n\'est pas endommagé ou protégé par un mot de passe.';
export const TOO_LARGE = 'Fichier trop volumineux (20 Mo au maximum).';
export const MAX_FILE_BYTES = 20 * 1024 * 1024;

/** UTF-8 text, else Windows-1252: what older French programs still export. */
export function decodeText(bytes: ArrayBuffer): string {
  try {
    return new TextDecoder('utf-8', { fatal: true }).decode(bytes);
  } catch {
    return new TextDecoder('windows-1252').decode(bytes);
  }
}

const failed = (error: string): ParsedFile => ({ headings: [], rows: [], errors: [error] });

export async function readImportFile(file: Blob & { name: string }): Promise<ParsedFile> {
  const name = file.name.toLowerCase();
  const spreadsheet = ['.xlsx', '.xls', '.ods'].some((ext) => name.endsWith(ext));
  if (!spreadsheet && !name.endsWith('.csv') && !name.endsWith('.txt')) return failed(UNSUPPORTED);
  if (file.size > MAX_FILE_BYTES) return failed(TOO_LARGE);
  try {
    if (spreadsheet) return await parseSpreadsheet(await file.arrayBuffer());
    return parseCsv(decodeText(await file.arrayBuffer()));
  } catch {
    return failed(UNREADABLE);
  }
}
