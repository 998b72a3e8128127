// What a file reader hands on: the headings and the data rows, each row
// keeping its own number in the file (the heading row is 1).
export interface DataRow {
  number: number;
  cells: string[];
}

export interface ParsedFile {
  headings: string[];
  rows: DataRow[];
  errors: string[];
}

export const EMPTY_FILE = 'Le fichier est vide ou ne contient pas de données.';

/** Trims a heading and drops one quote character at each end (a quote left by a careless export). */
export function cleanHeading(text: string): string {
  return text.trim().replace(/^["']/, '').replace(/["']$/, '').trim();
}

/** Keeps the rows that have as many cells as there are headings; tells about the others. */
export function tableOf(numbered: DataRow[]): ParsedFile {
  const [head, ...data] = numbered;
  if (!head || data.length === 0) return { headings: [], rows: [], errors: [EMPTY_FILE] };
  const headings = head.cells.map(cleanHeading);
  const rows: DataRow[] = [];
  const errors: string[] = [];
  for (const row of data) {
    if (row.cells.length !== headings.length) {
      errors.push(`Ligne ${row.number} : ${row.cells.length} colonnes trouvées, ${headings.length} attendues.`);
      continue;
    }
    rows.push({ number: row.number, cells: row.cells.map((c) => c.trim()) });
  }
  return { headings, rows, errors };
}
