import { describe, expect, it } from 'vitest';
import type { Client, Facture } from '../../core';
import { factureRows, listedRows, sortFactureRows } from './listRows';
import { lookupsOf } from './rules';

const fac = (id: string, over: Partial<Facture> = {}): Facture =>
  ({ id, numero: `F-${id}`, client_id: 'c1', titre: `Travaux ${id}`, statut: 'emise', total_ttc: 120, created_at: `2026-01-0${id.length}T08:00:00Z`, ...over }) as Facture;
const clients = [{ id: 'c1', nom: 'Durand', entreprise: 'Toits Martin' }, { id: 'c2', nom: 'Roux', entreprise: null }] as unknown as Client[];

describe('rows of the invoices table', () => {
  const store = [fac('1'), fac('2', { client_id: 'c2', statut: 'payee' }), fac('3', { avoir_de: '1', numero: 'AV-1' }), fac('10', { titre: 'Salle de bain' })];
  const l = lookupsOf(clients, [], [], store);
  const rows = factureRows(store, 'factures', l);
  const ids = (list: { id: string }[]) => list.map((r) => r.id);

  it('one row per invoice of the route, its search text built once from the looked-up values', () => {
    expect(ids(rows)).toEqual(['1', '2', '10']);
    expect(ids(factureRows(store, 'avoirs', l))).toEqual(['3']);
    expect(rows[0]!.search).toBe('f-1\ntravaux 1\ndurand\ntoits martin');
    expect(rows[0]!.derived.clientLabel).toBe('Toits Martin');
  });

  it.each([
    ['', 'toutes', ['1', '2', '10']],
    ['ROUX', 'toutes', ['2']],
    ['toits', 'toutes', ['1', '10']],
    ['salle de', 'toutes', ['10']],
    ['toits', 'payee', []],
    ['', 'payee', ['2']],
    // A match never spans two fields: "1" ends the number and "travaux" begins the title.
    ['1\ntravaux', 'toutes', []],
    ['1 travaux', 'toutes', []],
  ] as const)('search "%s" with the filter %s', (q, filter, expected) => {
    expect(ids(listedRows(rows, 'factures', filter, q))).toEqual(expected);
  });

  it('the credit-note route ignores the status filter', () => {
    expect(ids(listedRows(factureRows(store, 'avoirs', l), 'avoirs', 'payee', ''))).toEqual(['3']);
  });

  it('sorting and filtering keep the row objects, so a keystroke rebuilds no row', () => {
    const sorted = sortFactureRows(rows, { key: 'numero', direction: 'desc' });
    expect(ids(sorted)).toEqual(['10', '2', '1']);
    const kept = listedRows(sorted, 'factures', 'toutes', 'travaux');
    expect(kept[0]).toBe(sorted.find((r) => r.id === kept[0]!.id));
    // Nothing to filter: the very same list.
    expect(listedRows(sorted, 'factures', 'toutes', '')).toBe(sorted);
    expect(ids(sortFactureRows(rows, { key: 'client', direction: 'asc' }))).toEqual(['2', '1', '10']);
  });
});
