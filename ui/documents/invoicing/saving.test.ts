import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { computeLineTotals, dbCreateClient, dbCreateDevis, dbSaveProfil, isDraftNumber, mapProfil, setSupabase, type Client, type Devis, type Facture, type Ligne, type Profil } from '../../core';
import { startServer, type TestServer, type TestUser } from '../../core/testing/tolvaneServer';
import { recordQuoteInvoice } from './afterInvoice';
import { factureToSave, initialFactureValues, reviewFacture, saveFacture, saveRefusal, shownIssueDate, type FactureFormValues } from './factureFormRules';
import { depositSource, finalSource } from './quoteInvoicing';

function priced(id: string, over: Partial<Ligne> = {}): Ligne {
  const l = { id, type: 'ligne', description: `Poste ${id}`, quantite: 1, unite: 'u', prix_unitaire_ht: 100, taux_tva: 20, ...over } as Ligne;
  return { ...l, ...computeLineTotals(l) };
}

describe('saving rules', () => {
  const base = (over: Partial<FactureFormValues> = {}): FactureFormValues => ({
    ...initialFactureValues(null, null, null, '2026-05-04'),
    clientId: 'c1',
    titre: 'Travaux',
    lignes: [priced('a')],
    ...over,
  });

  it('refuses without a client first, then lists the blocking items unless saving a draft', () => {
    const blocking = ['Adresse client incomplete.', 'Objet de facture manquant.'];
    expect(saveRefusal(base({ clientId: '' }), { statut: 'brouillon', blocking })).toBe('Selectionnez un client');
    expect(saveRefusal(base(), { statut: undefined, blocking })).toBe(
      "Impossible d'emettre la facture :\n\n- Adresse client incomplete.\n- Objet de facture manquant.",
    );
    expect(saveRefusal(base(), { statut: 'brouillon', blocking })).toBeNull();
  });

  it('blocks an empty client address, an object of spaces and a zero quantity; alerts a changed work site', () => {
    const client = { id: 'c1', nom: 'Durand', adresse: '', code_postal: '44000', ville: 'Nantes' } as Client;
    const source = { ...({ id: 'q', numero: 'DEV-1', chantier_id: 'w1', lignes: [] } as unknown as Devis), sous_type: 'acompte' as const };
    const review = reviewFacture(base({ titre: '   ', lignes: [priced('a', { quantite: 0 })], chantierId: 'w2' }), {
      client,
      profil: null,
      issueDate: '2026-05-04',
      source,
    });
    expect(review.blocking).toEqual(expect.arrayContaining(['Objet de facture manquant.', 'Une ligne chiffree a une quantite nulle.', 'Adresse client incomplete.']));
    expect(review.alerts).toContain('Chantier different du devis source.');
    const same = reviewFacture(base(), { client, profil: null, issueDate: '2026-05-04', source: { ...source, chantier_id: null } });
    expect(same.alerts).not.toContain('Chantier different du devis source.');
  });

  it('dates a draft save with the shown date and an issue with today', () => {
    const draft = { statut: 'brouillon', date_emission: '2026-05-01' } as Facture;
    expect(shownIssueDate(draft, '2026-05-04')).toBe('2026-05-04');
    expect(shownIssueDate({ ...draft, statut: 'emise' }, '2026-05-04')).toBe('2026-05-01');
    const ctx = { existing: draft, source: null, shownIssueDate: '2026-05-04', today: '2026-05-09', blocking: [] };
    expect(factureToSave(base(), { ...ctx, statut: 'brouillon' }).date_emission).toBe('2026-05-04');
    expect(factureToSave(base(), { ...ctx, statut: 'emise' })).toMatchObject({ statut: 'emise', date_emission: '2026-05-09' });
    expect(factureToSave(base(), { ...ctx, existing: null }).statut).toBe('emise');
  });

  it('saves the VAT case with its lines at 0 % and no exemption note, or the quote’s case, or the exemption', () => {
    const ctx = { existing: null, source: null, shownIssueDate: '2026-05-04', today: '2026-05-04', blocking: [] };
    const cases: [FactureFormValues['casTva'], number, string][] = [
      ['normal', 20, ''],
      ['autoliquidation', 0, ''],
      ['intracom', 0, ''],
      ['export', 0, ''],
    ];
    for (const [casTva, rate, notes] of cases) {
      const saved = factureToSave(base({ casTva, natureOperation: 'biens' }), ctx);
      expect(saved, casTva).toMatchObject({ cas_tva: casTva, nature_operation: 'biens', notes });
      expect(saved.lignes?.[0]?.taux_tva, casTva).toBe(rate);
      expect(saved.total_tva, casTva).toBe(rate === 0 ? 0 : 20);
    }
    const source = { ...({ id: 'q', numero: 'DEV-1', lignes: [], cas_tva: 'export', nature_operation: 'mixte' } as unknown as Devis), sous_type: 'acompte' as const };
    expect(initialFactureValues(null, source, null, '2026-05-04')).toMatchObject({ casTva: 'export', natureOperation: 'mixte' });
    const franchise = { penalites_retard_defaut: '', cgv_defaut: null, franchise_tva: true, nature_operation_defaut: 'services' as const };
    expect(initialFactureValues(null, null, franchise, '2026-05-04')).toMatchObject({ casTva: 'franchise', natureOperation: 'services' });
    const review = reviewFacture(base({ casTva: 'intracom' }), { client: { id: 'c1', nom: 'X', pays: 'FR' } as Client, profil: null, issueDate: '2026-05-04', source: null });
    expect(review.alerts).toContain('Le client doit être établi dans un autre pays de l’Union européenne.');
  });

  it('leaves an empty purchase order and work site out', () => {
    const saved = factureToSave(base(), { existing: null, source: null, shownIssueDate: '2026-05-04', today: '2026-05-04', blocking: [] });
    expect('bon_commande' in saved).toBe(false);
    expect('chantier_id' in saved).toBe(false);
  });
});

describe('saving against the server', () => {
  let srv: TestServer;
  let user: TestUser;
  let client: Client;
  let profil: Profil;
  let devis: Devis;
  const TODAY = '2026-05-04';

  beforeAll(async () => {
    srv = await startServer();
    user = await srv.newUser('facturer');
    setSupabase(user.client);
    const fields = {
      nom: 'Bati Ouest',
      siret: '73282932000074',
      adresse: '1 quai de la Fosse',
      code_postal: '44000',
      ville: 'Nantes',
      escompte_defaut: 'Pas d escompte',
      penalites_retard_defaut: '3 fois le taux legal',
      taux_acompte_defaut: 30,
    };
    await dbSaveProfil(fields);
    profil = mapProfil(fields);
    client = await dbCreateClient({ nom: 'Durand', adresse: '2 rue Kervegan', code_postal: '44000', ville: 'Nantes', email: 'd@example.com' });
    const lignes = [priced('a', { prix_unitaire_ht: 6000 }), priced('b', { prix_unitaire_ht: 4000 })];
    devis = await dbCreateDevis({
      client_id: client.id,
      titre: 'Extension',
      lignes,
      sous_total_ht: 10000,
      total_tva: 2000,
      total_ttc: 12000,
      statut: 'envoye',
      date_emission: TODAY,
      date_validite: '2026-06-04',
      conditions_paiement: 'Paiement à 30 jours',
    });
  });
  afterAll(async () => {
    setSupabase(null);
    await srv?.stop();
  });
  beforeEach(() => {
    localStorage.clear();
    setSupabase(user.client);
  });

  const store = () => {
    const state = { factures: [] as Facture[], devis: [] as Devis[] };
    return { state, addFacture: (f: Facture) => state.factures.push(f), updateDevis: (d: Devis) => state.devis.push(d) };
  };

  const run = async (source: ReturnType<typeof depositSource>, statut: 'brouillon' | undefined, over: Partial<FactureFormValues> = {}) => {
    const values = { ...initialFactureValues(null, source, profil, TODAY), ...over };
    const review = reviewFacture(values, { client, profil, issueDate: TODAY, source });
    expect(saveRefusal(values, { statut, blocking: review.blocking })).toBeNull();
    return saveFacture(values, { existing: null, source, statut, shownIssueDate: TODAY, today: TODAY, blocking: review.blocking });
  };

  it('a draft deposit invoice leaves the quote as it was', async () => {
    const s = store();
    const draft = await run(depositSource(devis, profil), 'brouillon');
    await recordQuoteInvoice(draft, devis, s);
    expect(draft).toMatchObject({ statut: 'brouillon', devis_id: devis.id, sous_type: 'acompte', total_ttc: 3600 });
    expect(s.state.devis).toHaveLength(0);
    const { data } = await user.client.from('devis').select('statut').eq('id', devis.id).single();
    expect(data?.statut).toBe('envoye');
  });

  it('an issued deposit is numbered, and the quote becomes accepted with its own lines', async () => {
    const s = store();
    const issued = await run(depositSource(devis, profil), undefined, { mode_paiement: 'Virement bancaire' });
    expect(isDraftNumber(issued.numero)).toBe(false);
    expect(issued).toMatchObject({ statut: 'emise', devis_numero: devis.numero, sous_total_ht: 3000, total_ttc: 3600, situation_numero: null });
    await recordQuoteInvoice(issued, devis, s);
    expect(s.state.devis[0]).toMatchObject({ id: devis.id, statut: 'accepte', total_ttc: 12000 });
    expect(s.state.devis[0]?.lignes.map((l) => l.id)).toEqual(['a', 'b']);
  });

  it('the final invoice with 5 % retention stores the full total and its retention line', async () => {
    const deposit = { sous_total_ht: 3000, total_tva: 600, total_ttc: 3600 } as Facture;
    const final = await run(finalSource(devis, [deposit]), undefined, { mode_paiement: 'Cheque', retenueOn: true, retenueTaux: 5 });
    expect(final).toMatchObject({ statut: 'emise', sous_type: 'finale', sous_total_ht: 7000, total_ttc: 8400, mode_paiement: 'Cheque' });
    expect(final.lignes.at(-1)).toMatchObject({ est_retenue_garantie: true, retenue_garantie_montant: 420 });
  });

  it('a refused issue saves nothing', async () => {
    const { count: before } = await user.client.from('factures').select('id', { count: 'exact', head: true });
    const values = { ...initialFactureValues(null, null, profil, TODAY), clientId: client.id, titre: ' ', lignes: [priced('x')] };
    const review = reviewFacture(values, { client, profil, issueDate: TODAY, source: null });
    expect(saveRefusal(values, { statut: undefined, blocking: review.blocking })).toContain('- Objet de facture manquant.');
    const { count: after } = await user.client.from('factures').select('id', { count: 'exact', head: true });
    expect(after).toBe(before);
  });
});
