// Sort rules of the quote and invoice lists.
import { isDraftNumber } from '../core';

/**
 * A text key under which document numbers sort sensibly: drafts first (oldest first), then
 * numbers grouped by their letters and ordered by their digit runs, then numbers without digits.
 */
export function numeroSortKey(numero: string | null | undefined, createdAt?: string | null): string {
  const n = (numero ?? '').trim();
  if (isDraftNumber(n)) return `0:${createdAt ?? ''}`;
  const upper = n.toUpperCase();
  const runs = n.match(/\d+/g);
  if (!runs) return `2:${upper}`;
  const letters = n.replace(/\d+/g, '').toUpperCase().replace(/[^A-Z]/g, '');
  const digits = runs.map((r) => r.padStart(8, '0')).join('.');
  return `1:${letters}:${digits}:${upper}`;
}

export function compareNumeroKeys(a: string, b: string): number {
  return a.localeCompare(b);
}

const FRENCH = new Intl.Collator('fr', { numeric: true, sensitivity: 'base' });

/** Numbers by their difference; anything else as French text, digit runs as numbers, case and accents ignored. */
export function compareSortValues(a: unknown, b: unknown): number {
  if (typeof a === 'number' && typeof b === 'number' && !Number.isNaN(a) && !Number.isNaN(b)) return a - b;
  return FRENCH.compare(a == null ? '' : String(a), b == null ? '' : String(b));
}

export type SortDirection = 'asc' | 'desc';

export interface SortState<K extends string = string> {
  key: K;
  direction: SortDirection;
}

/** Lists start sorted by number, latest first. */
export const INITIAL_SORT: SortState<'numero'> = { key: 'numero', direction: 'desc' };

/** A click on a header: a new column sorts descending, the current one flips. */
export function nextSort<K extends string>(current: SortState<K>, key: K): SortState<K> {
  if (current.key === key) return { key, direction: current.direction === 'desc' ? 'asc' : 'desc' };
  return { key, direction: 'desc' };
}

export interface NumberedRow {
  numero?: string | null;
  created_at?: string | null;
}

/**
 * The rows in the order of a sort state: the "numero" column by its sort key, any other
 * column by `valueOf` and compareSortValues. Descending reverses the comparison.
 */
export function sortDocumentRows<T extends NumberedRow, K extends string>(
  rows: readonly T[],
  sort: SortState<K>,
  valueOf: (row: T, key: K) => unknown,
): T[] {
  const sign = sort.direction === 'desc' ? -1 : 1;
  if (sort.key === 'numero') {
    const keyed = rows.map((row) => ({ row, key: numeroSortKey(row.numero, row.created_at) }));
    keyed.sort((a, b) => sign * compareNumeroKeys(a.key, b.key));
    return keyed.map((k) => k.row);
  }
  return [...rows].sort((a, b) => sign * compareSortValues(valueOf(a, sort.key), valueOf(b, sort.key)));
}
