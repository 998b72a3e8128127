import { describe, expect, it } from 'vitest';
import { compareSortValues, INITIAL_SORT, nextSort, numeroSortKey, sortDocumentRows } from './sorting';

const numeros = (rows: { numero: string }[]) => rows.map((r) => r.numero);
const byNumero = (list: { numero: string; created_at?: string }[], direction: 'asc' | 'desc') =>
  numeros(sortDocumentRows(list, { key: 'numero', direction }, () => null));

describe('numeroSortKey', () => {
  it.each([
    ['D263', '', '1:D:00000263:D263'],
    [' f-2026-0005 ', '', '1:F:00002026.00000005:F-2026-0005'],
    ['BROUILLON-LX2-ABCDE', '2026-01-02T10:00:00.000Z', '0:2026-01-02T10:00:00.000Z'],
    ['', undefined, '0:'],
    ['Sans-numero', '', '2:SANS-NUMERO'],
    ['A123456789', '', '1:A:123456789:A123456789'],
  ])('%j', (numero, created, key) => {
    expect(numeroSortKey(numero, created)).toBe(key);
  });

  it('orders digit runs as numbers, part by part, and groups by letters', () => {
    expect(byNumero([{ numero: 'D2612' }, { numero: 'D263' }], 'asc')).toEqual(['D263', 'D2612']);
    expect(byNumero([{ numero: 'D2612' }, { numero: 'D271' }], 'asc')).toEqual(['D271', 'D2612']);
    expect(byNumero([{ numero: 'F-2027-0001' }, { numero: 'F-2026-0005' }, { numero: 'F-2026-0004' }], 'asc')).toEqual([
      'F-2026-0004',
      'F-2026-0005',
      'F-2027-0001',
    ]);
    expect(byNumero([{ numero: 'F1' }, { numero: 'D9' }, { numero: 'AUCUN' }], 'asc')).toEqual(['D9', 'F1', 'AUCUN']);
  });

  it('puts drafts first ascending, oldest first, and last descending', () => {
    const list = [
      { numero: 'D261', created_at: '2026-01-01T00:00:00.000Z' },
      { numero: 'BROUILLON-B', created_at: '2026-03-01T00:00:00.000Z' },
      { numero: 'D262', created_at: '2026-01-02T00:00:00.000Z' },
      { numero: '', created_at: '2026-02-01T00:00:00.000Z' },
    ];
    expect(byNumero(list, 'asc')).toEqual(['', 'BROUILLON-B', 'D261', 'D262']);
    expect(byNumero(list, 'desc')).toEqual(['D262', 'D261', 'BROUILLON-B', '']);
  });
});

describe('compareSortValues', () => {
  it('numbers by their difference', () => {
    expect(compareSortValues(2, 10)).toBeLessThan(0);
    expect(compareSortValues(10.5, 2)).toBeGreaterThan(0);
  });
  it('texts in French, ignoring case and accents, digit runs as numbers', () => {
    expect(compareSortValues('Élodie Dupré', 'elodie dupre')).toBe(0);
    expect(compareSortValues('Lot 10', 'Lot 9')).toBeGreaterThan(0);
    expect(compareSortValues('abeille', 'Zèbre')).toBeLessThan(0);
  });
  it('anything else as text, an absent value as empty text', () => {
    expect(compareSortValues(null, 'a')).toBeLessThan(0);
    expect(compareSortValues(12, '9')).toBeGreaterThan(0);
  });
});

describe('sortable headers', () => {
  it('start by number, descending; a new column sorts descending; the same one flips', () => {
    expect(INITIAL_SORT).toEqual({ key: 'numero', direction: 'desc' });
    const byClient = nextSort<string>(INITIAL_SORT, 'client');
    expect(byClient).toEqual({ key: 'client', direction: 'desc' });
    expect(nextSort(byClient, 'client')).toEqual({ key: 'client', direction: 'asc' });
    expect(nextSort(nextSort(byClient, 'client'), 'client')).toEqual({ key: 'client', direction: 'desc' });
  });
  it('other columns sort by their value; descending reverses', () => {
    const rows = [
      { numero: 'D1', titre: 'Lot 9' },
      { numero: 'D2', titre: 'lot 10' },
      { numero: 'D3', titre: 'Lot 1' },
    ];
    const titres = (direction: 'asc' | 'desc') =>
      sortDocumentRows(rows, { key: 'titre', direction }, (r) => r.titre).map((r) => r.titre);
    expect(titres('asc')).toEqual(['Lot 1', 'Lot 9', 'lot 10']);
    expect(titres('desc')).toEqual(['lot 10', 'Lot 9', 'Lot 1']);
  });
});
