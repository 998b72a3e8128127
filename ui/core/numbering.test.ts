import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { setSupabase } from './backend';
import { dbGetCompteur, dbSetCompteur } from './dbCounters';
import { dbSaveProfil } from './dbProfil';
import {
  counterKey,
  counterValueFromAnswer,
  DEFAULT_NUMBERING,
  formatDocumentNumber,
  getNumberingConfig,
  loadNumberingFromProfile,
  nextDocumentNumber,
  saveNumberingConfig,
  syncNumberingToProfile,
} from './numbering';
import { startServer, type TestServer, type TestUser } from './testing/tolvaneServer';

describe('formatDocumentNumber', () => {
  it.each([
    ['FAC-{YYYY}-{####}', 'F', 7, new Date(2026, 2, 15), 'FAC-2026-0007'],
    ['FAC-{YYYY}-{####}', 'F', 12345, new Date(2026, 2, 15), 'FAC-2026-12345'],
    ['{PREFIX}-{YY}{MM}-{###}', 'DEV', 42, new Date(2026, 10, 3), 'DEV-2611-042'],
    ['{Q}/{YY}-{#}', 'F', 5, new Date(2026, 7, 20), '3/26-5'],
    ['{PREFIX}{YY}{#}', 'F', 3, new Date(2026, 0, 1), 'F263'],
    ['{PREFIX}{YY}{#}', 'AV', 1, new Date(2027, 0, 1), 'AV271'],
    ['{PREFIX}{##}-{PREFIX}{##}', 'X', 4, new Date(2026, 0, 1), 'X04-X04'],
    ['{Q}{Q}-{MM}', '', 1, new Date(2026, 11, 31, 23, 59), '44-12'],
    ['FIXE', 'F', 99, new Date(2026, 0, 1), 'FIXE'],
    ['{YYYY}{YY}', 'F', 1, new Date(2031, 5, 1), '203131'],
  ])('%s with %s and %s → %s', (pattern, prefix, value, date, expected) => {
    expect(formatDocumentNumber({ prefix, pattern, period: 'yearly' }, value, date)).toBe(expected);
  });

  it('leaves the prefix out when it is missing', () => {
    expect(formatDocumentNumber({ pattern: '{PREFIX}N{#}' }, 8, new Date(2026, 0, 1))).toBe('N8');
  });
});

describe('counterKey', () => {
  it.each([
    ['devis', 'yearly', new Date(2026, 5, 1), 'devis:2026'],
    ['factures', 'quarterly', new Date(2026, 6, 1), 'factures:2026-T3'],
    ['factures', 'quarterly', new Date(2026, 2, 31, 23, 59), 'factures:2026-T1'],
    ['factures', 'quarterly', new Date(2026, 3, 1, 0, 1), 'factures:2026-T2'],
    ['avoirs', 'monthly', new Date(2026, 6, 14), 'avoirs:2026-07'],
    ['devis', 'continuous', new Date(2026, 6, 14), 'devis'],
    ['devis', 'weekly', new Date(2026, 6, 14), 'devis'],
  ])('%s %s at %s → %s', (kind, period, date, key) => {
    expect(counterKey(kind, period, date)).toBe(key);
  });

  it('uses now by default', () => {
    expect(counterKey('devis', 'yearly')).toBe(`devis:${new Date().getFullYear()}`);
  });
});

describe('counterValueFromAnswer', () => {
  it.each([
    [12, 12],
    ['12', 12],
    ['0007', 7],
    ['F26-0012', 12],
    ['AV-2026-07-0003', 3],
    ['n° 41 (bis)', 41],
  ])('%j is read as %s', (answer, value) => {
    expect(counterValueFromAnswer(answer)).toBe(value);
  });

  it.each([null, undefined, ''])('%j is no number at all', (answer) => {
    expect(() => counterValueFromAnswer(answer)).toThrow("La numerotation serveur n'a retourne aucun numero.");
  });

  it.each(['abc', 'F-', ' '])('%j holds no digit', (answer) => {
    expect(() => counterValueFromAnswer(answer)).toThrow('La numerotation serveur a retourne un numero invalide.');
  });
});

describe('getNumberingConfig', () => {
  beforeEach(() => localStorage.clear());

  it.each([
    ['nothing stored', null, DEFAULT_NUMBERING.factures],
    ['only a prefix', '{"prefix":"FA"}', { prefix: 'FA', pattern: '{PREFIX}{YY}{#}', period: 'yearly' }],
    ['a full setting', '{"prefix":"X","pattern":"{#}","period":"monthly"}', { prefix: 'X', pattern: '{#}', period: 'monthly' }],
    ['text that is not JSON', '{prefix', DEFAULT_NUMBERING.factures],
    ['JSON that is not an object', '"FA"', DEFAULT_NUMBERING.factures],
  ])('%s', (_, stored, expected) => {
    if (stored != null) localStorage.setItem('numbering_factures', stored);
    expect(getNumberingConfig('factures')).toEqual(expected);
  });

  it('keeps one setting per kind', () => {
    localStorage.setItem('numbering_avoirs', '{"prefix":"AVR"}');
    expect(getNumberingConfig('avoirs').prefix).toBe('AVR');
    expect(getNumberingConfig('devis')).toEqual(DEFAULT_NUMBERING.devis);
  });
});

describe('numbering against the server', () => {
  let srv: TestServer;
  let user: TestUser;

  beforeAll(async () => {
    srv = await startServer();
    user = await srv.newUser('num');
  });
  afterAll(async () => {
    setSupabase(null);
    await srv?.stop();
  });
  beforeEach(() => {
    localStorage.clear();
    setSupabase(user.client);
  });
  afterEach(() => vi.useRealTimers());

  const at = (date: Date) => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(date);
  };

  it('gives consecutive invoice numbers on the default pattern and counts them under the year', async () => {
    at(new Date(2026, 4, 10, 9, 0));
    expect(await nextDocumentNumber('factures', 'FAC')).toBe('F261');
    expect(await nextDocumentNumber('factures', 'FAC')).toBe('F262');
    expect(await nextDocumentNumber('devis', 'DEV')).toBe('D261');
    vi.useRealTimers();
    expect(await dbGetCompteur('factures:2026')).toBe(2);
    expect(await dbGetCompteur('devis:2026')).toBe(1);
  });

  it('numbers credit notes apart with their own settings and counter', async () => {
    at(new Date(2025, 6, 1, 12, 0));
    localStorage.setItem('numbering_avoirs', JSON.stringify({ prefix: 'AV', pattern: '{PREFIX}-{YYYY}-{MM}-{###}', period: 'monthly' }));
    expect(await nextDocumentNumber('factures', 'AV')).toBe('AV-2025-07-001');
    expect(await nextDocumentNumber('factures', 'FAC')).toBe('F251');
    vi.useRealTimers();
    expect(await dbGetCompteur('avoirs:2025-07')).toBe(1);
    expect(await dbGetCompteur('factures:2025')).toBe(1);
  });

  it('takes the key and the pattern from the moment of numbering (31 March, then 1 April)', async () => {
    localStorage.setItem('numbering_factures', JSON.stringify({ prefix: 'FAC', pattern: '{PREFIX}-{YYYY}-T{Q}-{###}', period: 'quarterly' }));
    at(new Date(2024, 2, 31, 23, 30));
    expect(await nextDocumentNumber('factures', 'FAC')).toBe('FAC-2024-T1-001');
    at(new Date(2024, 3, 1, 0, 30));
    expect(await nextDocumentNumber('factures', 'FAC')).toBe('FAC-2024-T2-001');
    vi.useRealTimers();
    expect(await dbGetCompteur('factures:2024-T1')).toBe(1);
    expect(await dbGetCompteur('factures:2024-T2')).toBe(1);
  });

  it('continues from a starting point set with dbSetCompteur, which never goes backwards', async () => {
    localStorage.setItem('numbering_devis', JSON.stringify({ pattern: '{PREFIX}{####}', period: 'continuous' }));
    await dbSetCompteur('devis', 12);
    await expect(dbSetCompteur('devis', 11)).rejects.toThrow(
      'Impossible de diminuer un compteur deja utilise. Choisissez un numero superieur.',
    );
    await dbSetCompteur('devis', 12);
    expect(await dbGetCompteur('devis')).toBe(12);
    expect(await nextDocumentNumber('devis', 'DEV')).toBe('D0013');
    expect(await dbGetCompteur('devis')).toBe(13);
    expect(await dbGetCompteur('jamais-utilise')).toBe(0);
  });

  it('fails with "Non authentifié" when nobody is signed in', async () => {
    const anonymous = (await srv.newUser('anon')).client;
    await anonymous.auth.signOut();
    setSupabase(anonymous);
    await expect(nextDocumentNumber('factures', 'FAC')).rejects.toThrow('Non authentifié');
  });

  it('copies the three settings to the profile and back', async () => {
    await dbSaveProfil({ nom: 'Bati Ouest' });
    localStorage.setItem('numbering_devis', JSON.stringify({ prefix: 'DV' }));
    await syncNumberingToProfile();
    const row = await user.client.from('profils').select('numbering_config').eq('id', user.id).single();
    expect(row.data?.numbering_config).toEqual({
      devis: { prefix: 'DV', pattern: '{PREFIX}{YY}{#}', period: 'yearly' },
      factures: DEFAULT_NUMBERING.factures,
      avoirs: DEFAULT_NUMBERING.avoirs,
    });

    // Another device: nothing stored locally, settings come from the profile.
    localStorage.clear();
    // A member that is not a setting is refused by the server, which keeps what it had.
    const refused = await user.client
      .from('profils')
      .update({ numbering_config: { factures: { prefix: 'FX', period: 'monthly' }, avoirs: 'pas un objet' } })
      .eq('id', user.id);
    expect(refused.error?.message).toBe('numbering_config.avoirs doit être un objet (prefix, pattern, period).');
    await user.client
      .from('profils')
      .update({ numbering_config: { factures: { prefix: 'FX', period: 'monthly' } } })
      .eq('id', user.id);
    await loadNumberingFromProfile();
    expect(JSON.parse(localStorage.getItem('numbering_factures') ?? 'null')).toEqual({
      prefix: 'FX',
      pattern: '{PREFIX}{YY}{#}',
      period: 'monthly',
    });
    expect(localStorage.getItem('numbering_avoirs')).toBeNull();
    expect(localStorage.getItem('numbering_devis')).toBeNull();
  });

  it('saveNumberingConfig stores locally at once and mirrors to the profile without being awaited', async () => {
    await dbSaveProfil({ nom: 'Bati Ouest' });
    saveNumberingConfig('avoirs', { prefix: 'A', pattern: '{PREFIX}{#}', period: 'continuous' });
    expect(getNumberingConfig('avoirs')).toEqual({ prefix: 'A', pattern: '{PREFIX}{#}', period: 'continuous' });
    await vi.waitFor(async () => {
      const row = await user.client.from('profils').select('numbering_config').eq('id', user.id).single();
      expect(row.data?.numbering_config?.avoirs).toEqual({ prefix: 'A', pattern: '{PREFIX}{#}', period: 'continuous' });
    });
  });

  it('profile copies fail quietly without a signed-in user', async () => {
    const anonymous = (await srv.newUser('anon2')).client;
    await anonymous.auth.signOut();
    setSupabase(anonymous);
    localStorage.setItem('numbering_devis', '{"prefix":"LOCAL"}');
    await expect(syncNumberingToProfile()).resolves.toBeUndefined();
    await expect(loadNumberingFromProfile()).resolves.toBeUndefined();
    expect(getNumberingConfig('devis').prefix).toBe('LOCAL');
  });
});
