// Which field each column of the file fills, guessed from the headings.
import type { ImportField } from './fields';

/** Lower case, no accents, nothing but letters and digits. */
export function squeeze(text: string): string {
  return text
    .toLowerCase()
    .normalize('NFD')
    .replace(/[\u0300-\u036f]/g, '')
    .replace(/[^a-z0-9]/g, '');
}

/** The field key a heading is mapped to, or '' when the column is ignored. */
export function guessField(heading: string, fields: ImportField[]): string {
  const h = squeeze(heading);
  if (h === '') return '';
  let best = '';
  let bestScore = 0;
  const ratio = (a: string, b: string) => Math.min(a.length, b.length) / Math.max(a.length, b.length);
  for (const field of fields) {
    const label = squeeze(field.label);
    const key = squeeze(field.key);
    if (h === label || h === key) return field.key;
    let score = 0;
    if (label !== '' && (h.includes(label) || label.includes(h))) score = ratio(h, label) * 90;
    if (key !== '' && (h.includes(key) || key.includes(h))) score = Math.max(score, ratio(h, key) * 85);
    if (score > bestScore) {
      best = field.key;
      bestScore = score;
    }
  }
  return bestScore >= 60 ? best : '';
}

export function guessMapping(headings: string[], fields: ImportField[]): string[] {
  return headings.map((h) => guessField(h, fields));
}

/** The required fields no column fills. */
export function missingRequired(mapping: string[], fields: ImportField[]): ImportField[] {
  return fields.filter((f) => f.required && !mapping.includes(f.key));
}
