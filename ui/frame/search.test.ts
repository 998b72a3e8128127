import { describe, expect, test } from 'vitest';
import { formatEuro } from '../core/format';
import { MAX_RESULTS, clientDisplayName, moveSelection, searchAll } from './search';

const client = (id: string, over: Partial<Parameters<typeof clientDisplayName>[0]> & Record<string, unknown> = {}) => ({
  id,
  nom: 'Nom',
  prenom: null,
  entreprise: null,
  email: null,
  ville: null,
  siret: null,
  ...over,
});
const doc = (id: string, client_id: string, numero: string, titre: string) => ({
  id,
  client_id,
  numero,
  titre,
  sous_total_ht: 1000,
  total_ttc: 1200,
});

describe('clientDisplayName', () => {
  test.each([
    [{ entreprise: 'DUPONT SARL', prenom: 'Paul', nom: 'Dupont' }, 'DUPONT SARL'],
    [{ entreprise: null, prenom: 'Paul', nom: 'Dupont' }, 'Paul Dupont'],
    [{ entreprise: '', prenom: null, nom: 'Dupont' }, 'Dupont'],
  ])('%j → %s', (c, expected) => expect(clientDisplayName(c)).toBe(expected));
});

describe('searchAll', () => {
  const clients = [
    client('c1', { entreprise: 'DUPONT SARL', email: 'contact@dupont.fr', ville: 'Nantes' }),
    client('c2', { nom: 'Martin', prenom: 'Lea', ville: 'Lyon', siret: '12345678900011' }),
  ];
  const devis = [doc('d1', 'c1', 'DEV-2026-0001', 'Toiture'), doc('d2', 'c2', 'BROUILLON-AB-CD', 'Cuisine')];
  const factures = [doc('f1', 'c1', 'FAC-2026-0003', 'Acompte toiture'), doc('f2', 'c2', 'BROUILLON-X', 'Salle de bain')];

  test('a lower-case company name finds the client and its documents, clients first', () => {
    const r = searchAll('  dupont ', clients, devis, factures);
    expect(r.map((x) => `${x.kind}:${x.id}`)).toEqual(['client:c1', 'devis:d1', 'facture:f1']);
    expect(r[0]).toMatchObject({ title: 'DUPONT SARL', subtitle: 'contact@dupont.fr', route: '/clients' });
    expect(r[1]).toMatchObject({ title: 'DEV-2026-0001', subtitle: 'Toiture', route: '/devis' });
    expect(r[1]?.amount).toBe(formatEuro(1000));
    expect(r[2]).toMatchObject({ title: 'FAC-2026-0003', route: '/factures' });
    expect(r[2]?.amount).toBe(formatEuro(1200));
  });

  test('town, e-mail and siret match; the subtitle is the e-mail else the town', () => {
    expect(searchAll('lyon', clients, [], [])[0]).toMatchObject({ id: 'c2', title: 'Lea Martin', subtitle: 'Lyon' });
    expect(searchAll('@DUPONT', clients, [], []).map((x) => x.id)).toEqual(['c1']);
    expect(searchAll('5678900', clients, [], []).map((x) => x.id)).toEqual(['c2']);
  });

  test('drafts show "Brouillon - " and the title; draft invoices their display number', () => {
    const r = searchAll('martin', clients, devis, factures);
    expect(r.find((x) => x.id === 'd2')?.title).toBe('Brouillon - Cuisine');
    expect(r.find((x) => x.id === 'f2')?.title).toBe('Brouillon non numéroté');
  });

  test('an empty query finds nothing; a title matches', () => {
    expect(searchAll('   ', clients, devis, factures)).toEqual([]);
    expect(searchAll('SALLE', clients, devis, factures).map((x) => x.id)).toEqual(['f2']);
  });

  test('at most 20 results, in the order of the lists', () => {
    const many = Array.from({ length: 15 }, (_, i) => client(`c${i}`, { entreprise: `Dupont ${i}` }));
    const docs = Array.from({ length: 15 }, (_, i) => doc(`d${i}`, `c${i}`, `DEV-${i}`, 'x'));
    const r = searchAll('dupont', many, docs, docs);
    expect(r).toHaveLength(MAX_RESULTS);
    expect(r.slice(0, 15).every((x) => x.kind === 'client')).toBe(true);
    expect(r.slice(15).map((x) => x.id)).toEqual(['d0', 'd1', 'd2', 'd3', 'd4']);
  });
});

test('the selection stops at both ends', () => {
  expect(moveSelection(0, -1, 3)).toBe(0);
  expect(moveSelection(0, 1, 3)).toBe(1);
  expect(moveSelection(2, 1, 3)).toBe(2);
  expect(moveSelection(0, 1, 0)).toBe(0);
});
