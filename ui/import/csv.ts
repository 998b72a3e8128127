// Reading a CSV text: ";" or "," by the heading line, a leading byte-order mark
// dropped, quoted cells that may hold separators, quotes and line breaks.
import Papa from 'papaparse';
import { tableOf, type ParsedFile } from './table';

/** ";" unless the first line holds more commas than semicolons. */
export function separatorOf(text: string): ';' | ',' {
  const end = text.indexOf('\n');
  const first = end < 0 ? text : text.slice(0, end);
  const count = (c: string) => first.split(c).length - 1;
  return count(';') >= count(',') ? ';' : ',';
}

export function parseCsv(text: string): ParsedFile {
  const body = text.charCodeAt(0) === 0xfeff ? text.slice(1) : text;
  const parsed = Papa.parse<string[]>(body, {
    delimiter: separatorOf(body),
    quoteChar: '"',
    escapeChar: '"',
    comments: '#',
    // Lines holding nothing but blanks and separators are no rows.
    skipEmptyLines: 'greedy',
  });
  // Line breaks inside a quoted cell are kept as plain line feeds.
  return tableOf(parsed.data.map((cells, i) => ({ number: i + 1, cells: cells.map((c) => c.replace(/\r\n?/g, '\n')) })));
}
