import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { setSupabase } from './backend';
import { dbCreateAchat, dbDeleteAchat, dbGetAchats, dbUpdateAchat } from './dbAchats';
import { dbCreateChantier, dbDeleteChantier, dbGetChantiers, dbUpdateChantier } from './dbChantiers';
import { dbCreateClient, dbDeleteClient, dbGetClients, dbUpdateClient } from './dbClients';
import {
  dbDeleteLogo,
  dbGetProfil,
  dbSaveProfil,
  dbTrackAppVersion,
  emitterSnapshot,
  logoExtension,
} from './dbProfil';
import { dbCreateProduit, dbDeleteProduit, dbGetProduits, dbUpdateProduit } from './dbProduits';
import { dbUploadLogo } from './dbProfil';
import { currentUserId } from './dbShared';
import { startServer, type TestServer, type TestUser } from './testing/tolvaneServer';

let srv: TestServer;
let user: TestUser;

beforeAll(async () => {
  srv = await startServer();
  user = await srv.newUser('records');
});
afterAll(async () => {
  setSupabase(null);
  await srv?.stop();
});
beforeEach(() => setSupabase(user.client));
afterEach(() => vi.restoreAllMocks());

describe('currentUserId', () => {
  it('is the signed-in user, and "Non authentifié" once signed out', async () => {
    expect(await currentUserId()).toBe(user.id);
    const other = await srv.newUser('gone');
    await other.client.auth.signOut();
    setSupabase(other.client);
    await expect(currentUserId()).rejects.toThrow('Non authentifié');
    await expect(dbCreateClient({ nom: 'X' })).rejects.toThrow('Non authentifié');
  });
});

describe('clients', () => {
  it('creates, lists by name, updates and deletes, delivery address included', async () => {
    const b = await dbCreateClient({ nom: 'Bernard', ville: 'Rennes', adresse_livraison: 'Chantier Nord', ville_livraison: 'Vitre' });
    const a = await dbCreateClient({ nom: 'Aubert', email: 'a@example.com' });
    expect(b).toMatchObject({ nom: 'Bernard', ville: 'Rennes', prenom: null, adresse_livraison: 'Chantier Nord', ville_livraison: 'Vitre' });
    expect((await dbGetClients()).map((c) => c.nom)).toEqual(['Aubert', 'Bernard']);

    const updated = await dbUpdateClient({ ...b, telephone: '0601020304', ville_livraison: null });
    expect(updated).toMatchObject({ id: b.id, telephone: '0601020304', ville_livraison: null, adresse_livraison: 'Chantier Nord' });
    expect(Date.parse(updated.updated_at)).toBeGreaterThanOrEqual(Date.parse(b.updated_at));

    await dbDeleteClient(a.id);
    expect((await dbGetClients()).map((c) => c.id)).toEqual([b.id]);
  });
});

describe('work sites', () => {
  it('writes every column, nulls for what is missing, and updates without answering', async () => {
    const client = await dbCreateClient({ nom: 'Chantier SA' });
    const c = await dbCreateChantier({ nom: 'Extension', client_id: client.id, statut: 'en_cours', date_debut: '2026-02-01' });
    expect(c).toMatchObject({ nom: 'Extension', adresse: null, date_fin_prevue: null, depenses_ht: 0, statut: 'en_cours' });
    expect(c.budget_ht).toBeUndefined();
    await expect(dbUpdateChantier({ ...c, budget_ht: 25000, depenses_ht: 1200.5 })).resolves.toBeUndefined();
    const [read] = (await dbGetChantiers()).filter((x) => x.id === c.id);
    expect(read).toMatchObject({ budget_ht: 25000, depenses_ht: 1200.5, date_debut: '2026-02-01' });
    await dbDeleteChantier(c.id);
    expect((await dbGetChantiers()).map((x) => x.id)).not.toContain(c.id);
  });
});

describe('library items', () => {
  it('are read back as stored, by name, and only the user’s own', async () => {
    const other = await srv.newUser('other');
    setSupabase(other.client);
    await dbCreateProduit({ nom: 'Autre', unite: 'u', prix_ht: 1, taux_tva: 20 });
    setSupabase(user.client);

    const z = await dbCreateProduit({ nom: 'Zinc', reference: 'Z1', unite: 'm2', prix_ht: 42.5, taux_tva: 10 });
    const b = await dbCreateProduit({ nom: 'Beton', unite: 'm3', prix_ht: 120, taux_tva: 20 });
    expect(z).toMatchObject({ nom: 'Zinc', reference: 'Z1', unite: 'm2', prix_ht: 42.5, taux_tva: 10 });
    expect(z.created_at).toBe(z.updated_at);
    expect((await dbGetProduits()).map((p) => p.nom)).toEqual(['Beton', 'Zinc']);
    await expect(dbUpdateProduit({ ...b, prix_ht: 130 })).resolves.toBeUndefined();
    expect((await dbGetProduits()).find((p) => p.id === b.id)?.prix_ht).toBe(130);
    await dbDeleteProduit(z.id);
    expect((await dbGetProduits()).map((p) => p.nom)).toEqual(['Beton']);
  });
});

describe('purchases', () => {
  it('are listed by invoice date, then creation, newest first', async () => {
    const first = await dbCreateAchat({ fournisseur: 'Point P', date_facture: '2026-03-05', montant_ht: 100, taux_tva: 20, montant_tva: 20, montant_ttc: 120, tva_deductible: true });
    const second = await dbCreateAchat({ fournisseur: 'Cedeo', date_facture: '2026-03-05', montant_ht: 10 });
    const older = await dbCreateAchat({ fournisseur: 'Leroy', date_facture: '2026-01-20', montant_ht: 5 });
    expect(first).toMatchObject({ statut: 'comptabilise', categorie: null, tva_deductible: true, montant_ttc: 120 });
    expect((await dbGetAchats()).map((a) => a.id)).toEqual([second.id, first.id, older.id]);

    await dbUpdateAchat({ ...older, montant_ht: 7, notes: 'corrige' });
    expect((await dbGetAchats()).find((a) => a.id === older.id)).toMatchObject({ montant_ht: 7, notes: 'corrige' });
    await dbDeleteAchat(older.id);
    expect((await dbGetAchats()).map((a) => a.id)).toEqual([second.id, first.id]);
  });

  it('refuses an id that is not a UUID before any request', async () => {
    const msg = "Achat invalide. Rechargez la page puis selectionnez a nouveau l'element.";
    await expect(dbUpdateAchat({ id: '42', fournisseur: 'X' })).rejects.toThrow(msg);
    await expect(dbDeleteAchat('42')).rejects.toThrow(msg);
  });
});

describe('company profile', () => {
  it('is null before the first save, then read back with its defaults', async () => {
    const fresh = await srv.newUser('profil');
    setSupabase(fresh.client);
    expect(await dbGetProfil()).toBeNull();
    expect(await emitterSnapshot()).toBeNull();
    await dbSaveProfil({ nom: 'Menuiserie Leroux', siret: '73282932000074', franchise_tva: true, regime_tva: 'reel_normal' });
    expect(await dbGetProfil()).toMatchObject({
      id: fresh.id,
      nom: 'Menuiserie Leroux',
      franchise_tva: true,
      regime_tva: 'franchise',
      option_tva_debits: false,
      taux_tva_defaut: 20,
      penalites_retard_defaut: '3 fois le taux légal',
      escompte_defaut: 'Aucun escompte',
      taux_acompte_defaut: 30,
      logo_url: null,
    });
    await dbSaveProfil({ nom: 'Menuiserie Leroux', regime_tva: 'reel_normal', taux_acompte_defaut: 40 });
    expect(await dbGetProfil()).toMatchObject({ franchise_tva: false, regime_tva: 'reel_normal', taux_acompte_defaut: 40 });
  });

  it('leaving the VAT exemption never keeps the regime "franchise"', async () => {
    const fresh = await srv.newUser('regime');
    setSupabase(fresh.client);
    // The settings page saves the profile it read, with only the switch changed.
    for (const [chosen, saved] of [[undefined, 'mini_reel'], ['franchise', 'mini_reel'], ['reel_simplifie', 'reel_simplifie']] as const) {
      await dbSaveProfil({ nom: 'Bati', franchise_tva: true });
      const read = await dbGetProfil();
      expect(read?.regime_tva).toBe('franchise');
      await dbSaveProfil({ ...read!, franchise_tva: false, ...(chosen ? { regime_tva: chosen } : {}) });
      expect(await dbGetProfil()).toMatchObject({ franchise_tva: false, regime_tva: saved });
    }
  });

  it('takes the deposit rate from the older column when the new one is empty', async () => {
    const fresh = await srv.newUser('acompte');
    setSupabase(fresh.client);
    await dbSaveProfil({ nom: 'Ancien' });
    await fresh.client.from('profils').update({ taux_acompte_defaut: null, taux_acompte_default: 45 }).eq('id', fresh.id);
    expect((await dbGetProfil())?.taux_acompte_defaut).toBe(45);
    await fresh.client.from('profils').update({ taux_acompte_default: null }).eq('id', fresh.id);
    expect((await dbGetProfil())?.taux_acompte_defaut).toBe(30);
  });

  it('records the application version seen', async () => {
    await dbSaveProfil({ nom: 'Bati' });
    const warn = vi.spyOn(console, 'warn');
    await dbTrackAppVersion('0.1.17');
    const { data } = await user.client.from('profils').select('app_version, app_last_seen_at').eq('id', user.id).single();
    expect(data?.app_version).toBe('0.1.17');
    expect(Math.abs(Date.parse(data?.app_last_seen_at as string) - Date.now())).toBeLessThan(60_000);
    expect(warn).not.toHaveBeenCalled();
  });

  it('a refused version is logged as a warning, not raised', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    // Larger than the server accepts for one request body.
    await expect(dbTrackAppVersion('9'.repeat(17 * 1024 * 1024))).resolves.toBeUndefined();
    expect(warn).toHaveBeenCalledWith('Version app non enregistree', expect.objectContaining({ message: expect.any(String) }));
    const { data } = await user.client.from('profils').select('app_version').eq('id', user.id).single();
    expect(data?.app_version).toBe('0.1.17');
  });
});

describe('logo', () => {
  // A real 1×1 PNG: the server decodes every logo and stores it re-encoded.
  const png = Uint8Array.from(atob('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg=='), (c) => c.charCodeAt(0));

  it.each([
    ['Logo Final.PNG', 'png'],
    ['logo', 'logo'],
    ['archive.tar.GZ', 'gz'],
    ['photo.jp-g', 'jpg'],
    ['sans-extension.', 'png'],
    ['étrange.ÉPS', 'ps'],
  ])('%s gets the extension %s', (name, ext) => {
    expect(logoExtension(name)).toBe(ext);
  });

  it('uploads under the user’s folder, writes the public address to the profile, and forgets it on delete', async () => {
    await dbSaveProfil({ nom: 'Bati' });
    const before = Date.now();
    const url = await dbUploadLogo(new File([png], 'Logo Final.PNG', { type: 'image/png' }));
    const m = new RegExp(`^${srv.url}/storage/v1/object/public/logos/${user.id}/logo-(\\d+)\\.png$`).exec(url);
    expect(m).not.toBeNull();
    expect(Number(m![1])).toBeGreaterThanOrEqual(before);
    const res = await fetch(url);
    expect(res.headers.get('content-type')).toMatch(/^image\/png/);
    expect([...new Uint8Array(await res.arrayBuffer()).slice(0, 8)]).toEqual([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
    expect((await dbGetProfil())?.logo_url).toBe(url);

    await dbDeleteLogo();
    expect((await dbGetProfil())?.logo_url).toBeNull();
    expect((await fetch(url)).status).toBe(200);
  });

  it('names the failed upload', async () => {
    const big = new File([new Uint8Array(6 * 1024 * 1024)], 'enorme.png', { type: 'image/png' });
    await expect(dbUploadLogo(big)).rejects.toThrow(
      /^Upload logo impossible \(.+\)\. Verifiez que la migration logo et le bucket Storage "logos" existent dans Supabase\.$/,
    );
  });
});
