// Checking the rows of a file against the fields of a kind of data: required
// fields, dates in three forms, French decimals.
import type { ImportField } from './fields';
import type { DataRow } from './table';

export type FieldMap = Record<string, string>;

export interface InvalidRow {
  number: number;
  fields: FieldMap;
  errors: string[];
}

export interface ValidRow {
  number: number;
  fields: FieldMap;
}

export interface CheckResult {
  valid: ValidRow[];
  invalid: InvalidRow[];
}

const DATE_KEYS = ['date_emission', 'date_echeance', 'date_validite', 'date_paiement'];
const NUMBER_KEYS = ['total_ht', 'total_tva', 'total_ttc', 'prix_ht', 'taux_tva'];

/** A date as YYYY-MM-DD, from YYYY-MM-DD, DD/MM/YYYY or DD-MM-YYYY; null otherwise. */
export function normaliseDate(text: string): string | null {
  const t = text.trim();
  if (/^\d{4}-\d{2}-\d{2}$/.test(t)) return t;
  const m = /^(\d{2})[/-](\d{2})[/-](\d{4})$/.exec(t);
  if (!m || t[2] !== t[5]) return null;
  return `${m[3]}-${m[2]}-${m[1]}`;
}

/**
 * The leading decimal number of a cell, blanks (thin and non-breaking ones too)
 * removed and a decimal comma read as a point; points before a comma group
 * thousands ("1.234,56"). NaN when the cell does not begin with a number.
 */
export function readNumber(text: string): number {
  let t = text.replace(/\s/g, '');
  const comma = t.indexOf(',');
  if (comma >= 0 && t.lastIndexOf('.') >= 0 && t.lastIndexOf('.') < comma) t = t.replace(/\./g, '');
  t = t.replace(',', '.');
  const m = /^[+-]?(\d+\.?\d*|\.\d+)/.exec(t);
  return m ? Number(m[0]) : Number.NaN;
}

/** The row's field map: the later of two columns of one field wins; a missing cell is empty. */
export function fieldsOf(row: DataRow, mapping: string[]): FieldMap {
  const fields: FieldMap = {};
  mapping.forEach((key, i) => {
    if (key !== '') fields[key] = row.cells[i] ?? '';
  });
  return fields;
}

export function checkRow(row: DataRow, mapping: string[], fields: ImportField[]): ValidRow | InvalidRow {
  const map = fieldsOf(row, mapping);
  const errors: string[] = [];
  for (const f of fields) {
    if (f.required && (map[f.key] ?? '').trim() === '') errors.push(`Champ obligatoire manquant : "${f.label}"`);
  }
  for (const key of DATE_KEYS) {
    const value = map[key];
    if (value === undefined || value.trim() === '') continue;
    const date = normaliseDate(value);
    if (date === null) errors.push(`Date invalide dans "${key}" : "${value}" (format attendu : YYYY-MM-DD ou DD/MM/YYYY)`);
    else map[key] = date;
  }
  for (const key of NUMBER_KEYS) {
    const value = map[key];
    if (value === undefined || value.trim() === '') continue;
    const n = readNumber(value);
    if (Number.isNaN(n)) errors.push(`Valeur numérique invalide dans "${key}" : "${value}"`);
    else map[key] = String(n);
  }
  return errors.length > 0 ? { number: row.number, fields: map, errors } : { number: row.number, fields: map };
}

export function checkRows(rows: DataRow[], mapping: string[], fields: ImportField[]): CheckResult {
  const result: CheckResult = { valid: [], invalid: [] };
  for (const row of rows) {
    const checked = checkRow(row, mapping, fields);
    if ('errors' in checked) result.invalid.push(checked);
    else result.valid.push(checked);
  }
  return result;
}
