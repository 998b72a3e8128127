import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { setSupabase } from './backend';
import { dbGetChantiers } from './dbChantiers';
import { dbGetClients, dbUpdateClient } from './dbClients';
import { dbGetCompteur } from './dbCounters';
import { dbGetDevis } from './dbDevis';
import { dbGetFactures, dbUpdateFacture } from './dbFactures';
import { isDraftNumber } from './drafts';
import { dbGetProduits } from './dbProduits';
import { dbGetProfil } from './dbProfil';
import { dbRestoreBackup, isRestorableInvoice, type Backup } from './dbRestore';
import type { Facture } from './records';
import { startServer, type TestServer, type TestUser } from './testing/tolvaneServer';

let srv: TestServer;
beforeAll(async () => {
  srv = await startServer();
});
afterAll(async () => {
  setSupabase(null);
  await srv?.stop();
});

async function freshUser(label: string): Promise<TestUser> {
  const u = await srv.newUser(label);
  setSupabase(u.client);
  return u;
}

const ids = {
  client: '0b6f3c1e-2d4a-4b5c-9d6e-7f8091a2b3c4',
  client2: '1c7a4d2f-3e5b-4c6d-8e7f-8091a2b3c4d5',
  produit: '2d8b5e3a-4f6c-4d7e-9f80-91a2b3c4d5e6',
  chantier: '3e9c6f4b-5a7d-4e8f-a091-a2b3c4d5e6f7',
  devis: '4fad7a5c-6b8e-4f90-b1a2-b3c4d5e6f708',
  facture: '5abe8b6d-7c9f-4a01-82b3-c4d5e6f70819',
  emise: '6bcf9c7e-8d0a-4b12-93c4-d5e6f708192a',
  avoir: '7cd0ad8f-9e1b-4c23-a4d5-e6f708192a3b',
  annulee: '8de1be90-af2c-4d34-b5e6-f708192a3b4c',
};

const stamp = '2025-11-03T08:15:00.000Z';

function backup(factures: Partial<Facture>[]): Backup {
  return {
    profil: { nom: 'Restaure SARL', siret: '73282932000074', ville: 'Lorient' },
    clients: [
      { id: ids.client, nom: 'Le Goff', ville: 'Lorient', created_at: stamp, updated_at: stamp },
      { id: 'abc', nom: 'Sans identifiant valable' },
      { id: ids.client2, nom: 'Tanguy', adresse_livraison: 'Port' },
    ],
    produits: [{ id: ids.produit, nom: 'Ardoise', unite: 'm2', prix_ht: 55, taux_tva: 10, created_at: stamp, updated_at: stamp }],
    chantiers: [{ id: ids.chantier, nom: 'Toiture', client_id: ids.client, statut: 'en_cours', budget_ht: 9000 }],
    devis: [
      {
        id: ids.devis,
        numero: 'D2517',
        client_id: ids.client,
        chantier_id: ids.chantier,
        titre: 'Toiture',
        lignes: [{ id: 'l1', type: 'ligne', description: 'Ardoise', quantite: 10, unite: 'm2', prix_unitaire_ht: 55, taux_tva: 10, total_ht: 550, total_ttc: 605 }],
        sous_total_ht: 550,
        total_tva: 55,
        total_ttc: 605,
        statut: 'accepte',
        date_emission: '2025-10-01',
        date_validite: '2025-11-01',
        acomptes: [],
        created_at: stamp,
        updated_at: stamp,
      },
    ],
    factures,
  };
}

const draftInvoice: Partial<Facture> = {
  id: ids.facture,
  numero: 'BROUILLON-M4X2-ABCDE',
  client_id: ids.client,
  devis_id: ids.devis,
  titre: 'Acompte toiture',
  lignes: [],
  sous_total_ht: 100,
  total_tva: 10,
  total_ttc: 110,
  statut: 'brouillon',
  date_emission: '2025-10-05',
  date_echeance: '2025-11-05',
  chorus_status: 'non_envoye',
  acomptes: [],
};

describe('isRestorableInvoice', () => {
  it.each([
    ['a draft with a draft number', draftInvoice, true],
    ['an issued invoice', { ...draftInvoice, statut: 'emise' as const, numero: 'F2512' }, false],
    ['a draft with a definitive number', { ...draftInvoice, numero: 'F2512' }, false],
    ['a credit note', { ...draftInvoice, avoir_de: ids.emise }, false],
    ['a cancelled draft', { ...draftInvoice, annulee_par: ids.avoir }, false],
  ])('%s: %s', (_, f, expected) => {
    expect(isRestorableInvoice(f)).toBe(expected);
  });
});

describe('dbRestoreBackup', () => {
  it('refuses a backup holding issued invoices or credit notes as a whole, writing nothing', async () => {
    await freshUser('refus');
    const refused = backup([
      draftInvoice,
      { ...draftInvoice, id: ids.emise, statut: 'emise', numero: 'F2512' },
      { ...draftInvoice, id: ids.avoir, avoir_de: ids.emise },
      { ...draftInvoice, id: ids.annulee, numero: 'F2513' },
      // Not an identifier: skipped, so not counted either.
      { ...draftInvoice, id: 'pas-un-uuid', statut: 'payee', numero: 'F2514' },
    ]);
    await expect(dbRestoreBackup(refused)).rejects.toThrow(
      'Restauration refusee : 3 facture(s) emise(s) ou avoir(s) dans le fichier. Les factures emises doivent rester archivees et ne peuvent etre restaurees que via une procedure SAV controlee.',
    );
    expect(await dbGetProfil()).toBeNull();
    expect(await dbGetClients()).toEqual([]);
    expect(await dbGetProduits()).toEqual([]);
    expect(await dbGetChantiers()).toEqual([]);
    expect(await dbGetDevis()).toEqual([]);
    expect(await dbGetFactures()).toEqual([]);
  });

  it('restores every record with its identifier, numbers and timestamps, and touches no counter', async () => {
    await freshUser('ok');
    await expect(dbRestoreBackup(backup([draftInvoice]))).resolves.toEqual({ skipped: 0, lockedQuotes: 0 });

    expect((await dbGetProfil())?.nom).toBe('Restaure SARL');
    const clients = await dbGetClients();
    expect(clients.map((c) => c.id)).toEqual([ids.client, ids.client2]);
    expect(Date.parse(clients[0]!.created_at)).toBe(Date.parse(stamp));
    expect(Math.abs(Date.parse(clients[1]!.created_at) - Date.now())).toBeLessThan(60_000);
    expect(clients[1]!.adresse_livraison).toBe('Port');

    expect(await dbGetProduits()).toMatchObject([{ id: ids.produit, nom: 'Ardoise', prix_ht: 55, taux_tva: 10 }]);
    expect(await dbGetChantiers()).toMatchObject([{ id: ids.chantier, client_id: ids.client, budget_ht: 9000, depenses_ht: 0 }]);
    const [devis] = await dbGetDevis();
    expect(devis).toMatchObject({ id: ids.devis, numero: 'D2517', statut: 'accepte', total_ttc: 605, chantier_id: ids.chantier });
    expect(devis!.lignes).toHaveLength(1);
    const [facture] = await dbGetFactures();
    expect(facture).toMatchObject({ id: ids.facture, numero: draftInvoice.numero, devis_id: ids.devis, chorus_status: 'non_envoye', total_ttc: 110 });
    expect(await dbGetCompteur('devis:2025')).toBe(0);

    // A second restore of the same file updates in place.
    await dbRestoreBackup({ clients: [{ id: ids.client, nom: 'Le Goff-Restaure' }] });
    expect((await dbGetClients()).find((c) => c.id === ids.client)?.nom).toBe('Le Goff-Restaure');
  });

  it('leaves a draft issued since the backup as issued, and the quote it was made from as invoiced, counts both and restores the rest', async () => {
    await freshUser('emise-depuis');
    // Identifiers of its own: the other tests' users own the shared ones.
    let text = JSON.stringify(backup([draftInvoice]));
    const fresh: Record<string, string> = {};
    for (const [key, id] of Object.entries(ids)) {
      fresh[key] = crypto.randomUUID();
      text = text.replaceAll(id, fresh[key]!);
    }
    const file = JSON.parse(text) as Backup;
    await dbRestoreBackup(file);
    const [draft] = await dbGetFactures();
    const issued = await dbUpdateFacture({ ...draft!, statut: 'emise' });
    expect(isDraftNumber(issued.numero)).toBe(false);
    await dbUpdateClient({ ...(await dbGetClients()).find((c) => c.id === fresh.client)!, nom: 'Renomme' });

    const invoiced = (await dbGetDevis())[0]!;
    // An older backup where the quote was still being written.
    file.devis = [{ ...file.devis![0]!, statut: 'brouillon', lignes: [], sous_total_ht: 1, total_tva: 0, total_ttc: 1 }];

    await expect(dbRestoreBackup(file)).resolves.toEqual({ skipped: 1, lockedQuotes: 1 });
    expect(await dbGetDevis()).toEqual([invoiced]);
    const [after] = await dbGetFactures();
    expect(after).toMatchObject({ id: fresh.facture, statut: 'emise', numero: issued.numero, total_ttc: 110 });
    expect((await dbGetClients()).find((c) => c.id === fresh.client)?.nom).toBe('Le Goff');
  });

  it('restores nothing from empty lists', async () => {
    await freshUser('vide');
    await expect(dbRestoreBackup({ clients: [], produits: [], chantiers: [], devis: [], factures: [] })).resolves.toEqual({ skipped: 0, lockedQuotes: 0 });
    expect(await dbGetClients()).toEqual([]);
    expect(await dbGetProfil()).toBeNull();
  });
});
