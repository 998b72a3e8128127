// Reading a CSV file of items: the separator of the heading line, tolerant
// headings, French decimals and VAT rates written as fractions.
import Papa from 'papaparse';
import type { Produit } from '../../core';

export const MAX_CSV_BYTES = 1_500_000;
/** The heading and 5000 items. */
export const MAX_CSV_ROWS = 5001;
export const CSV_READ_ERROR = "Impossible de lire le fichier. Utilisez un fichier CSV avec une ligne d'en-tete.";

export type ImportedFields = Pick<Produit, 'nom' | 'unite' | 'prix_ht' | 'taux_tva'> & Partial<Pick<Produit, 'reference' | 'description' | 'categorie'>>;

export interface ImportRow {
  fields: ImportedFields;
  errors: string[];
}

/** Semicolon unless commas or tabs outnumber it on the first line; tab before comma on a tie. */
export function detectSeparator(text: string): ';' | ',' | '\t' {
  const end = text.indexOf('\n');
  const first = end < 0 ? text : text.slice(0, end);
  const count = (c: string) => first.split(c).length - 1;
  const [semi, comma, tab] = [count(';'), count(','), count('\t')];
  if (semi >= comma && semi >= tab) return ';';
  if (tab >= comma) return '\t';
  return ',';
}

export function normaliseHeading(text: string): string {
  return text
    .toLowerCase()
    .trim()
    .normalize('NFD')
    .replace(/[\u0300-\u036f]/g, '')
    .replace(/\s+/g, ' ');
}

const ACCEPTED: Record<keyof ImportedFields, string[]> = {
  reference: ['reference', 'ref', 'réf', 'ref.'],
  nom: ['nom', 'libellé', 'libelle', 'designation', 'désignation', 'label', 'name'],
  description: ['description', 'desc', 'detail', 'détail'],
  categorie: ['categorie', 'catégorie', 'category', 'cat'],
  unite: ['unite', 'unité', 'unit', 'u'],
  prix_ht: ['prix_ht', 'prix ht', 'pu ht', 'prix unitaire ht', 'price', 'prix', 'tarif'],
  taux_tva: ['taux_tva', 'tva', 'taxe', 'taux tva', 'vat'],
};

/** The cells of the text, quoted cells spanning lines included; a trailing blank line is no row. */
export function csvCells(text: string): string[][] {
  const body = text.charCodeAt(0) === 0xfeff ? text.slice(1) : text;
  const parsed = Papa.parse<string[]>(body, { delimiter: detectSeparator(body), skipEmptyLines: false });
  const rows = parsed.data.map((r) => r.map((c) => c.replace(/\r/g, '')));
  const last = rows[rows.length - 1];
  if (last && last.every((c) => c.trim() === '')) rows.pop();
  return rows.slice(0, MAX_CSV_ROWS);
}

/** The leading decimal number of a cell, its first comma read as a point; NaN when there is none. */
function leadingNumber(cell: string): number {
  return Number.parseFloat(cell.replace(',', '.'));
}

export function readPrice(cell: string): number {
  const n = leadingNumber(cell);
  return Number.isFinite(n) ? n : 0;
}

/** A rate from 0 to 1 is a fraction (0,5 is 50 %); none or 0 takes the default. */
export function readRate(cell: string, defaultRate: number): number {
  const n = leadingNumber(cell.replace(/%/g, '').trim());
  if (!Number.isFinite(n) || n === 0) return defaultRate;
  if (n > 0 && n <= 1) return n * 100;
  return n;
}

/** The rows of a CSV text; throws on a text without heading. */
export function parseItemsCsv(text: string, defaultRate = 20): ImportRow[] {
  const [heading, ...data] = csvCells(text);
  if (!heading || heading.every((h) => h.trim() === '')) throw new Error(CSV_READ_ERROR);
  const headings = heading.map(normaliseHeading);
  const columns = Object.fromEntries(
    Object.entries(ACCEPTED).map(([field, names]) => [
      field,
      names.map(normaliseHeading).flatMap((n) => headings.flatMap((h, i) => (h === n ? [i] : []))),
    ]),
  ) as Record<keyof ImportedFields, number[]>;
  const value = (row: string[], field: keyof ImportedFields): string => {
    for (const i of columns[field]) {
      const cell = (row[i] ?? '').trim();
      if (cell !== '') return cell;
    }
    return '';
  };
  return data.map((row) => {
    const fields: ImportedFields = {
      nom: value(row, 'nom'),
      unite: value(row, 'unite') || 'u',
      prix_ht: readPrice(value(row, 'prix_ht')),
      taux_tva: readRate(value(row, 'taux_tva'), defaultRate),
    };
    for (const f of ['reference', 'description', 'categorie'] as const) {
      const v = value(row, f);
      if (v !== '') fields[f] = v;
    }
    return { fields, errors: fields.nom === '' ? ['Libellé manquant'] : [] };
  });
}

/** Reads a chosen file: too large or unreadable files fail with the one message the dialog shows. */
export async function readItemsFile(file: Blob, defaultRate = 20): Promise<ImportRow[]> {
  if (file.size > MAX_CSV_BYTES) throw new Error(CSV_READ_ERROR);
  let text: string;
  try {
    text = await file.text();
  } catch {
    throw new Error(CSV_READ_ERROR);
  }
  return parseItemsCsv(text, defaultRate);
}
