import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { setSupabase } from './backend';
import { dbGetLignes, withStoredLignes } from './dbLignes';
import { startServer, type TestServer } from './testing/tolvaneServer';

let srv: TestServer;
beforeAll(async () => {
  srv = await startServer();
});
afterAll(async () => {
  setSupabase(null);
  await srv?.stop();
});

describe('dbGetLignes', () => {
  it('reads the lines of more documents than one request takes, and only the own ones', async () => {
    const other = await srv.newUser('autre');
    const { data: foreign } = await other.client
      .from('factures')
      .insert({ user_id: other.id, numero: 'BROUILLON-X', statut: 'brouillon', titre: 'Autre', lignes: [{ id: 'x' }], date_emission: '2025-01-01' })
      .select('id')
      .single();

    const user = await srv.newUser('lignes');
    setSupabase(user.client);
    const rows = Array.from({ length: 230 }, (_, i) => ({
      user_id: user.id,
      numero: `BROUILLON-${i}`,
      statut: 'brouillon',
      titre: `Brouillon ${i}`,
      lignes: [{ id: `l${i}`, type: 'ligne', description: `Poste ${i}`, quantite: 1, prix_unitaire_ht: i, taux_tva: 20, total_ht: i, total_ttc: i * 1.2 }],
      date_emission: '2025-01-01',
    }));
    const { data, error } = await user.client.from('factures').insert(rows).select('id, titre');
    expect(error).toBeNull();
    const ids = (data as { id: string; titre: string }[]).map((r) => r.id);

    const lignes = await dbGetLignes('factures', [...ids, ids[0]!, (foreign as { id: string }).id]);
    expect(lignes.size).toBe(230);
    expect(ids.map((id) => lignes.get(id)?.[0]?.description)).toEqual(rows.map((r) => r.lignes[0]!.description));

    // A document the store holds without its lines gets them; one unknown to the backend stays as it was.
    const docs = [{ id: ids[7]!, lignes: [] }, { id: '00000000-0000-4000-8000-000000000000', lignes: [] }];
    const filled = await withStoredLignes('factures', docs);
    expect(filled[0]!.lignes[0]).toMatchObject({ id: 'l7', prix_unitaire_ht: 7 });
    expect(filled[1]).toBe(docs[1]);
  });
});
