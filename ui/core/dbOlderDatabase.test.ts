// The layer against a database that lacks optional columns and the purchases
// table: the server's own database, altered between two runs.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { setSupabase } from './backend';
import { dbCreateAchat, dbDeleteAchat, dbGetAchats, dbUpdateAchat } from './dbAchats';
import { dbCreateClient, dbUpdateClient, mentionsDeliveryColumns } from './dbClients';
import { dbDeleteLogo, dbGetProfil, dbSaveProfil, dbTrackAppVersion, dbUploadLogo, profileColumnsNamedBy } from './dbProfil';
import { ACHATS_MISSING_MESSAGE, isDuplicateNumberError, isMissingAchatsTable, type BackendError } from './dbShared';
import { startServer, type TestServer, type TestUser } from './testing/tolvaneServer';

let srv: TestServer;
let user: TestUser;
let duplicate: BackendError;
let missingTable: BackendError;
let unknownColumn: BackendError;

beforeAll(async () => {
  srv = await startServer();
  user = await srv.newUser('older');
  // A real duplicate-number refusal, taken before the database is altered.
  const row = { numero: 'D-DOUBLE', statut: 'cree', titre: 'x' };
  await user.client.from('devis').insert(row);
  duplicate = (await user.client.from('devis').insert(row)).error as BackendError;
  await srv.alterDatabase(`
    ALTER TABLE clients DROP COLUMN adresse_livraison;
    ALTER TABLE clients DROP COLUMN code_postal_livraison;
    ALTER TABLE clients DROP COLUMN ville_livraison;
    ALTER TABLE profils DROP COLUMN mediateur_nom;
    ALTER TABLE profils DROP COLUMN mediateur_url;
    ALTER TABLE profils DROP COLUMN couleur_principale;
    ALTER TABLE profils DROP COLUMN app_version;
    ALTER TABLE profils DROP COLUMN app_last_seen_at;
    ALTER TABLE profils DROP COLUMN logo_url;
    DROP TABLE achats;
  `);
  missingTable = (await user.client.from('achats').select('*')).error as BackendError;
  unknownColumn = (await user.client.from('clients').insert({ nom: 'x', adresse_livraison: 'y' })).error as BackendError;
});
afterAll(async () => {
  setSupabase(null);
  await srv?.stop();
});
beforeEach(() => setSupabase(user.client));
afterEach(() => vi.restoreAllMocks());

describe('errors of the real server, read by the decision functions', () => {
  it('a duplicate document number', () => {
    expect(duplicate.code).toBe('23505');
    expect(isDuplicateNumberError(duplicate)).toBe(true);
    expect(isMissingAchatsTable(duplicate)).toBe(false);
  });

  it('a missing purchases table', () => {
    expect(missingTable.code).toBe('PGRST205');
    expect(isMissingAchatsTable(missingTable)).toBe(true);
    expect(isDuplicateNumberError(missingTable)).toBe(false);
  });

  it('a missing delivery column', () => {
    expect(unknownColumn.code).toBe('PGRST204');
    expect(mentionsDeliveryColumns(unknownColumn)).toBe(true);
    expect(mentionsDeliveryColumns({ code: '42703', message: 'column clients.nom does not exist' })).toBe(false);
  });

  it.each([
    [{ code: '23505', message: 'duplicate key value violates unique constraint "devis_pkey"' }, false],
    [{ code: '23505', message: 'duplicate key', details: 'Key (user_id, numero)=(…) already exists.' }, true],
    [{ code: '23505', message: 'duplicate key', constraint: 'FACTURES_NUMERO_KEY' }, true],
    [{ code: '23503', message: 'numero' }, false],
    [null, false],
  ])('isDuplicateNumberError(%j) is %s', (error, expected) => {
    expect(isDuplicateNumberError(error)).toBe(expected);
  });

  it.each([
    [{ code: '42P01', message: 'relation does not exist' }, true],
    [{ code: 'PGRST205', message: "Could not find the table 'public.x'" }, true],
    [{ code: 'PGRST000', message: "Could not find the table 'public.ACHATS' in the schema cache" }, true],
    [{ code: 'XX', message: 'achats', details: 'in the SCHEMA cache' }, true],
    [{ code: 'XX', message: 'achats refused' }, false],
    [undefined, false],
  ])('isMissingAchatsTable(%j) is %s', (error, expected) => {
    expect(isMissingAchatsTable(error)).toBe(expected);
  });

  it('the optional profile columns named by a message', () => {
    expect(profileColumnsNamedBy("Could not find the 'mediateur_nom' column of 'profils'")).toEqual(['mediateur_nom']);
    expect(profileColumnsNamedBy('column profils.taux_acompte_default does not exist')).toEqual(['taux_acompte_defaut']);
    expect(profileColumnsNamedBy('column profils.nom does not exist')).toEqual([]);
  });
});

describe('an older database', () => {
  it('clients are written without the delivery columns', async () => {
    const c = await dbCreateClient({ nom: 'Ancien', ville: 'Brest', adresse_livraison: 'perdue' });
    expect(c).toMatchObject({ nom: 'Ancien', ville: 'Brest', adresse_livraison: null });
    const u = await dbUpdateClient({ ...c, ville: 'Quimper', ville_livraison: 'perdue aussi' });
    expect(u).toMatchObject({ id: c.id, ville: 'Quimper' });
  });

  it('the profile is saved without the columns the database lacks', async () => {
    await dbSaveProfil({ nom: 'Bati Ancien', siret: '73282932000074', mediateur_nom: 'Medicys', mediateur_url: 'https://m.fr', couleur_principale: '#123456', logo_url: 'https://x/l.png' });
    expect(await dbGetProfil()).toMatchObject({ nom: 'Bati Ancien', siret: '73282932000074', mediateur_nom: null, couleur_principale: null });
  });

  it('a logo is stored but the profile cannot take its address', async () => {
    const png = Uint8Array.from(atob('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg=='), (c) => c.charCodeAt(0));
    await expect(dbUploadLogo(new File([png], 'logo.png', { type: 'image/png' }))).rejects.toThrow(
      /^Logo envoye mais profil non mis a jour \(.*logo_url.*\)\. Verifiez la colonne profils\.logo_url\.$/,
    );
    await expect(dbDeleteLogo()).resolves.toBeUndefined();
  });

  it('the application version is skipped silently', async () => {
    const warn = vi.spyOn(console, 'warn');
    await expect(dbTrackAppVersion('0.1.17')).resolves.toBeUndefined();
    expect(warn).not.toHaveBeenCalled();
  });

  it('purchases read as an empty list with a warning, and writes say which migration is missing', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    expect(await dbGetAchats()).toEqual([]);
    expect(warn).toHaveBeenCalledWith(ACHATS_MISSING_MESSAGE);
    await expect(dbCreateAchat({ fournisseur: 'X', montant_ht: 1 })).rejects.toThrow(ACHATS_MISSING_MESSAGE);
    await expect(dbUpdateAchat({ id: '6f1c2d3e-4b5a-4c6d-8e7f-0a1b2c3d4e5f', fournisseur: 'X' })).rejects.toThrow(ACHATS_MISSING_MESSAGE);
    await expect(dbDeleteAchat('6f1c2d3e-4b5a-4c6d-8e7f-0a1b2c3d4e5f')).rejects.toThrow(ACHATS_MISSING_MESSAGE);
  });
});
