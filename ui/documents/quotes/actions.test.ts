import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { computeDocumentTotals, computeLineTotals, dbCreateClient, dbCreateDevis, dbGetDevis, dbSaveProfil, setSupabase, type Client, type Ligne } from '../../core';
import { startServer, type TestServer } from '../../core/testing/tolvaneServer';
import { changeDevisStatus, duplicateDevis } from './actions';
import { BACK_TO_DRAFT_MESSAGE, LOCKED_STATUS_MESSAGE } from './derived';

const YY = String(new Date().getFullYear()).slice(-2);
let srv: TestServer;
let client: Client;

const line = (() => {
  const l = { id: 'l1', type: 'ligne', description: 'Pose', quantite: 3, unite: 'u', prix_unitaire_ht: 100, taux_tva: 10 } as Ligne;
  return { ...l, ...computeLineTotals(l) };
})();

beforeAll(async () => {
  srv = await startServer();
  const user = await srv.newUser('quote-actions');
  setSupabase(user.client);
  await dbSaveProfil({ nom: 'Bati Ouest', siret: '73282932000074', adresse: '1 quai de la Fosse', code_postal: '44000', ville: 'Nantes' });
  client = await dbCreateClient({ nom: 'Durand', ville: 'Nantes' });
});
afterAll(async () => {
  setSupabase(null);
  await srv?.stop();
});

describe('status changes and duplicates on the backend', () => {
  it('numbers a draft chosen as accepted, then refuses to take it back to draft, and a locked quote stays', async () => {
    const draft = await dbCreateDevis({
      client_id: client.id, titre: 'Toiture', lignes: [line], ...computeDocumentTotals([line]), statut: 'brouillon',
      date_emission: '2026-03-01', date_validite: '2026-03-31', acomptes: [],
    });
    const accepted = await changeDevisStatus(draft, 'accepte', false);
    if (!('devis' in accepted)) throw new Error('expected a saved quote');
    expect(accepted.devis).toMatchObject({ statut: 'accepte', numero: `D${YY}1` });

    expect(await changeDevisStatus(accepted.devis, 'brouillon', true)).toEqual({ refusal: BACK_TO_DRAFT_MESSAGE });
    expect(await changeDevisStatus(accepted.devis, 'refuse', true)).toEqual({ refusal: LOCKED_STATUS_MESSAGE });
    expect((await dbGetDevis()).find((d) => d.id === draft.id)?.statut).toBe('accepte');

    const copy = await duplicateDevis({ ...accepted.devis, acomptes: [{ id: 'a', label: 'A', pourcentage: 30, montant_ttc: 99, statut: 'en_attente' }] });
    expect(copy).toMatchObject({
      titre: 'Copie - Toiture', statut: 'brouillon', chantier_id: null, acomptes: [], total_ttc: 330,
      date_emission: '2026-03-01', date_validite: '2026-03-31',
    });
    expect(copy.numero).toMatch(/^BROUILLON-/);
    expect(copy.lignes).toHaveLength(1);
  });
});
