// Reading the first sheet of an .xlsx or .ods workbook as a table of texts.
// The reader is loaded on first use: most imports are CSV.
import { tableOf, type DataRow, type ParsedFile } from './table';

function cellText(value: unknown): string {
  if (value == null) return '';
  // Dates come as midnight UTC: their day is the calendar day of the cell.
  if (value instanceof Date) return Number.isNaN(value.getTime()) ? '' : value.toISOString().slice(0, 10);
  return String(value);
}

function withoutTrailingBlanks(cells: string[]): string[] {
  let end = cells.length;
  while (end > 0 && cells[end - 1]!.trim() === '') end--;
  return cells.slice(0, end);
}

/** .xlsx and .ods are zip archives, .xls an OLE compound file; anything else is no workbook. */
export function looksLikeWorkbook(bytes: ArrayBuffer): boolean {
  const head = new Uint8Array(bytes, 0, Math.min(4, bytes.byteLength));
  const starts = (sig: number[]) => sig.every((b, i) => head[i] === b);
  return starts([0x50, 0x4b, 0x03, 0x04]) || starts([0xd0, 0xcf, 0x11, 0xe0]);
}

/** Throws on bytes that are no workbook. */
export async function parseSpreadsheet(bytes: ArrayBuffer): Promise<ParsedFile> {
  // The reader would take any text for a one-column sheet.
  if (!looksLikeWorkbook(bytes)) throw new Error('not a workbook');
  const XLSX = await import('@e965/xlsx');
  const book = XLSX.read(bytes, { type: 'array', cellDates: true, dense: true });
  const name = book.SheetNames[0];
  const sheet = name ? book.Sheets[name] : undefined;
  if (!sheet) return tableOf([]);
  const first = sheet['!ref'] ? XLSX.utils.decode_range(sheet['!ref']).s.r : 0;
  const grid = XLSX.utils.sheet_to_json<unknown[]>(sheet, { header: 1, raw: true, defval: '', blankrows: true, UTC: true });
  const numbered: DataRow[] = [];
  grid.forEach((row, i) => {
    const cells = withoutTrailingBlanks(row.map(cellText));
    if (cells.some((c) => c.trim() !== '')) numbered.push({ number: first + i + 1, cells });
  });
  // A sheet's row ends with its last filled cell: shorter rows take empty cells up to the headings.
  const width = numbered[0]?.cells.length ?? 0;
  for (const row of numbered) while (row.cells.length < width) row.cells.push('');
  return tableOf(numbered);
}
