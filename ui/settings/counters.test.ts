import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { setSupabase } from '../core/backend';
import { dbGetCompteur, dbSetCompteur } from '../core/dbCounters';
import { dbDeleteLogo, dbGetProfil, dbSaveProfil, dbUploadLogo } from '../core/dbProfil';
import { getNumberingConfig, type NumberingConfig } from '../core/numbering';
import { startServer, type TestServer } from '../core/testing/tolvaneServer';
import { saveCounters } from './counters';
import { counterFromNextNumber, DEFAULT_PROFIL, logoFileProblem } from './rules';

let server: TestServer;

beforeAll(async () => {
  server = await startServer();
  setSupabase((await server.newUser('settings')).client);
});

afterAll(async () => {
  setSupabase(null);
  await server?.stop();
});

beforeEach(() => localStorage.clear());

const devisConfig: NumberingConfig = { prefix: 'DEV', pattern: '{PREFIX}-{YYYY}-{####}', period: 'yearly' };
const factureConfig: NumberingConfig = { prefix: 'FAC', pattern: 'FAC-{YY}{MM}-{####}', period: 'monthly' };

describe('numbering tab saving', () => {
  it('writes both counters for the current period, then both configurations', async () => {
    const today = new Date();
    await saveCounters({ devis: devisConfig, factures: factureConfig }, { devis: 12, factures: counterFromNextNumber('3') }, today);
    const month = String(today.getMonth() + 1).padStart(2, '0');
    expect(await dbGetCompteur(`devis:${today.getFullYear()}`)).toBe(12);
    expect(await dbGetCompteur(`factures:${today.getFullYear()}-${month}`)).toBe(2);
    expect(getNumberingConfig('devis')).toEqual(devisConfig);
    expect(getNumberingConfig('factures')).toEqual(factureConfig);
  });

  it('refuses to bring a used counter down and then saves no configuration', async () => {
    await dbSetCompteur(`devis:${new Date().getFullYear()}`, 12);
    const failure = await saveCounters(
      { devis: { ...devisConfig, prefix: 'DV' }, factures: factureConfig },
      { devis: counterFromNextNumber('5'), factures: 2 },
    ).catch((e: unknown) => e);
    expect((failure as Error).message).toBe('Impossible de diminuer un compteur deja utilise. Choisissez un numero superieur.');
    expect(getNumberingConfig('devis').prefix).toBe('D');
  });
});

describe('numbering format on saving', () => {
  it('a blank or counterless format is refused before any counter or setting is written', async () => {
    const key = `devis:${new Date().getFullYear()}`;
    const counter = await dbGetCompteur(key);
    for (const pattern of ['', '   ', 'DEV-{YYYY}']) {
      const failure = await saveCounters({ devis: { ...devisConfig, pattern }, factures: factureConfig }, { devis: counter + 5, factures: 0 }).catch(
        (e: unknown) => e,
      );
      expect((failure as Error).message).toMatch(/^Devis : Le format/);
      expect(await dbGetCompteur(key)).toBe(counter);
      expect(getNumberingConfig('devis').pattern).toBe('{PREFIX}{YY}{#}');
    }
  });
});

describe('company profile', () => {
  it('stores the SIRET with its spaces and the regime "franchise" under VAT exemption', async () => {
    await dbSaveProfil({ ...DEFAULT_PROFIL, nom: 'Atelier Brique', siret: '123 456 789 00012', franchise_tva: true, regime_tva: 'reel_normal' });
    const stored = await dbGetProfil();
    expect(stored?.siret).toBe('123 456 789 00012');
    expect(stored?.regime_tva).toBe('franchise');
    expect(stored?.taux_acompte_defaut).toBe(30);
  });

  it('uploads an accepted logo, serves it at its public address, and forgets it on removal', async () => {
    const svg = '<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><rect width="10" height="10" fill="#16a34a"/></svg>';
    const file = new File([svg], 'logo.svg', { type: 'image/svg+xml' });
    expect(logoFileProblem(file)).toBeNull();
    const url = await dbUploadLogo(file);
    expect(url).toMatch(/\/storage\/v1\/object\/public\/logos\/[0-9a-f-]+\/logo-\d+\.svg$/);
    const served = await fetch(url);
    expect(served.status).toBe(200);
    // Drawn at upload: the address keeps its name, the bytes are a PNG.
    expect(served.headers.get('content-type')).toMatch(/^image\/png/);
    expect((await dbGetProfil())?.logo_url).toBe(url);
    await dbDeleteLogo();
    expect((await dbGetProfil())?.logo_url).toBeNull();
    expect((await fetch(url)).status).toBe(200);
  });
});
