import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { setSupabase } from '../core/backend';
import type { Facture } from '../core/records';
import { startServer, type TestServer } from '../core/testing/tolvaneServer';
import { addDays, todayUtc } from './dates';
import { isOverdue, loadUserData, markOverdue } from './dataLoad';

describe('todayUtc', () => {
  test('is the UTC calendar day, whatever the local hour', () => {
    expect(todayUtc(new Date('2026-03-14T23:30:00-02:00'))).toBe('2026-03-15');
    expect(todayUtc(new Date('2026-03-15T00:30:00+02:00'))).toBe('2026-03-14');
  });
  test('adding days crosses months and years', () => {
    expect(addDays('2026-12-28', 7)).toBe('2027-01-04');
    expect(addDays('2026-03-01', -1)).toBe('2026-02-28');
  });
});

describe('isOverdue', () => {
  const today = '2026-03-15';
  test.each([
    ['emise', '2026-03-14', true],
    ['envoyee', '2026-01-01', true],
    ['emise', '2026-03-14T10:00:00Z', true],
    ['emise', '2026-03-15', false],
    ['emise', '2026-03-16', false],
    ['payee', '2026-02-15', false],
    ['en_retard', '2026-02-15', false],
    ['brouillon', '2026-02-15', false],
    ['emise', '', false],
  ])('%s due %j → %s', (statut, date_echeance, expected) => {
    expect(isOverdue({ statut: statut as Facture['statut'], date_echeance }, today)).toBe(expected);
  });
  test.each([
    ['a credit note', { avoir_de: 'f1' }],
    ['an invoice already cancelled', { annulee_par: 'av1' }],
  ])('%s is never overdue', (_, over) => {
    expect(isOverdue({ statut: 'emise', date_echeance: '2026-03-01', ...over }, today)).toBe(false);
  });
});

test('markOverdue replaces only the invoices whose update succeeded', async () => {
  const f = (id: string, statut: string, date_echeance: string) => ({ id, statut, date_echeance }) as Facture;
  const list = [
    f('a', 'emise', '2026-03-01'),
    f('b', 'envoyee', '2026-03-02'),
    f('c', 'emise', '2026-04-01'),
    f('d', 'payee', '2026-01-01'),
    { ...f('av', 'emise', '2026-03-01'), avoir_de: 'x' },
    // Marked late by an earlier version: nothing is owed on a credit note.
    { ...f('av2', 'en_retard', '2026-03-01'), avoir_de: 'y' },
  ];
  const sent: string[] = [];
  const result = await markOverdue(list, '2026-03-15', async (x) => {
    sent.push(`${x.id}:${x.statut}`);
    if (x.id === 'b') throw new Error('refus');
    return { ...x, titre: 'relu' };
  });
  expect(sent.sort()).toEqual(['a:en_retard', 'av2:emise', 'b:en_retard']);
  expect(result.map((x) => [x.id, x.statut, x.titre ?? null])).toEqual([
    ['a', 'en_retard', 'relu'],
    ['b', 'envoyee', null],
    ['c', 'emise', null],
    ['d', 'payee', null],
    ['av', 'emise', null],
    ['av2', 'emise', 'relu'],
  ]);
});

describe('loadUserData against the server', () => {
  let srv: TestServer;
  beforeAll(async () => {
    srv = await startServer();
  });
  afterAll(async () => {
    setSupabase(null);
    await srv?.stop();
  });

  test('reads the seven lists and writes back the overdue invoices', async () => {
    const user = await srv.newUser('chargement');
    setSupabase(user.client);
    const c = user.client;
    const today = todayUtc();
    const { data: client } = await c.from('clients').insert({ nom: 'Leroy' }).select().single();
    const invoice = (numero: string, statut: string, due: string) => ({
      client_id: client.id,
      numero,
      titre: numero,
      lignes: [],
      sous_total_ht: 10,
      total_tva: 2,
      total_ttc: 12,
      statut,
      date_emission: addDays(today, -60),
      date_echeance: due,
    });
    // Issued numbers are values the counters handed out: F-1 to F-4, AV-1 and AV-2.
    for (const cle of ['factures', 'factures', 'factures', 'factures', 'avoirs', 'avoirs']) await c.rpc('next_numero', { p_cle: `${cle}:essai` });
    const { error } = await c.from('factures').insert([
      invoice('F-1', 'emise', addDays(today, -1)),
      invoice('F-2', 'emise', today),
      invoice('F-3', 'payee', addDays(today, -30)),
    ]);
    expect(error).toBeNull();
    // A cancelled invoice and two credit notes given a past due date by an earlier version.
    const { data: cancelled } = await c.from('factures').insert({ ...invoice('F-4', 'annulee', addDays(today, -40)) }).select().single();
    const credit = (numero: string, statut: string) => ({ ...invoice(numero, statut, addDays(today, -10)), avoir_de: cancelled.id, sous_total_ht: -10, total_tva: -2, total_ttc: -12 });
    const { error: creditError } = await c.from('factures').insert([credit('AV-1', 'emise'), credit('AV-2', 'en_retard')]);
    expect(creditError).toBeNull();
    await c.from('profils').insert({ id: user.id, nom: 'Ma societe', couleur_principale: 'custom:ABCDEF' });

    const data = await loadUserData();
    expect(data.clients.map((x) => x.nom)).toEqual(['Leroy']);
    expect(data.profil?.nom).toBe('Ma societe');
    expect([data.devis, data.chantiers, data.produits, data.achats].map((l) => l.length)).toEqual([0, 0, 0, 0]);
    const statut = Object.fromEntries(data.factures.map((f) => [f.numero, f.statut]));
    expect(statut).toEqual({ 'F-1': 'en_retard', 'F-2': 'emise', 'F-3': 'payee', 'F-4': 'annulee', 'AV-1': 'emise', 'AV-2': 'emise' });

    const { data: stored } = await c.from('factures').select('numero, statut').order('numero');
    expect(stored).toEqual([
      { numero: 'AV-1', statut: 'emise' },
      { numero: 'AV-2', statut: 'emise' },
      { numero: 'F-1', statut: 'en_retard' },
      { numero: 'F-2', statut: 'emise' },
      { numero: 'F-3', statut: 'payee' },
      { numero: 'F-4', statut: 'annulee' },
    ]);
  });

  test('one failing read fails the whole load', async () => {
    const user = await srv.newUser('echec');
    setSupabase(user.client);
    await user.client.auth.signOut();
    await expect(loadUserData()).rejects.toThrow();
  });
});
