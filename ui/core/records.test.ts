import { describe, expect, it } from 'vitest';
import { mapAchat, mapChantier, mapClient, mapDevis, mapFacture, mapProduit, mapProfil } from './records';

describe('mapProfil', () => {
  it('gives the defaults of an empty row', () => {
    expect(mapProfil({})).toEqual({
      nom: '',
      forme_juridique: null,
      siret: '',
      rcs_ville: null,
      capital_social: null,
      tva_intracommunautaire: null,
      adresse: '',
      code_postal: '',
      ville: '',
      telephone: null,
      email: null,
      site_web: null,
      iban: null,
      bic: null,
      assurance_decennale_assureur: null,
      assurance_decennale_numero: null,
      mediateur_nom: null,
      mediateur_url: null,
      nature_operation_defaut: 'services',
      compte_clients: '411',
      compte_ventes: '706',
      compte_tva_collectee: '44571',
      franchise_tva: false,
      regime_tva: 'mini_reel',
      option_tva_debits: false,
      taux_tva_defaut: 20,
      conditions_paiement_defaut: '',
      penalites_retard_defaut: '3 fois le taux légal',
      escompte_defaut: 'Aucun escompte',
      cgv_defaut: null,
      logo_url: null,
      couleur_principale: null,
      taux_acompte_defaut: 30,
    });
  });

  it.each([
    ['the stored rate', { taux_acompte_defaut: '25', taux_acompte_default: 40 }, 25],
    ['the older column', { taux_acompte_defaut: null, taux_acompte_default: 40 }, 40],
    ['neither', { taux_acompte_defaut: null, taux_acompte_default: null }, 30],
    ['a stored 0 is kept', { taux_acompte_defaut: 0 }, 0],
  ])('deposit rate from %s', (_, row, rate) => {
    expect(mapProfil(row).taux_acompte_defaut).toBe(rate);
  });

  it.each([
    [{ franchise_tva: true }, 'franchise'],
    [{ franchise_tva: false }, 'mini_reel'],
    [{ franchise_tva: false, regime_tva: 'reel_normal' }, 'reel_normal'],
  ])('VAT regime of %j is %s', (row, regime) => {
    expect(mapProfil(row).regime_tva).toBe(regime);
  });

  it('reads numeric columns sent as text', () => {
    expect(mapProfil({ taux_tva_defaut: '5.5', id: 'u1' })).toMatchObject({ taux_tva_defaut: 5.5, id: 'u1' });
  });
});

describe('document mappers', () => {
  it('a quote: empty lists when absent, numbers from numeric columns, snapshot read as a profile', () => {
    const d = mapDevis({ id: 'd', numero: 'D261', sous_total_ht: '120.50', total_tva: 24.1, total_ttc: '144.6', lignes: null, acomptes: undefined, emetteur_snapshot: { nom: 'X' } });
    expect(d).toMatchObject({ lignes: [], acomptes: [], sous_total_ht: 120.5, total_ttc: 144.6, chantier_id: null, conditions_paiement: null });
    expect(d.emetteur_snapshot).toMatchObject({ nom: 'X', taux_acompte_defaut: 30 });
  });

  it('structured columns given as JSON text are read', () => {
    expect(mapDevis({ lignes: '[{"id":"a"}]', acomptes: 'pas du JSON' })).toMatchObject({ lignes: [{ id: 'a' }], acomptes: [] });
  });

  it.each([
    ['BROUILLON-AB12-XYZ12', undefined],
    ['', undefined],
    [null, undefined],
    ['D2604', 'D2604'],
  ])('an invoice keeps the quote number %j as %j', (devis_numero, kept) => {
    expect(mapFacture({ id: 'f', devis_numero }).devis_numero).toBe(kept);
  });

  it('an invoice reads its flags and integers', () => {
    expect(mapFacture({ facturx_generated: 1, situation_numero: '3', avoir_de: null, statut: 'payee' })).toMatchObject({
      facturx_generated: true,
      situation_numero: 3,
      avoir_de: null,
      statut: 'payee',
      date_paiement: null,
    });
  });
});

describe('record mappers', () => {
  it('a client: every missing text is null', () => {
    expect(mapClient({ id: 'c', nom: 'Durand' })).toMatchObject({ nom: 'Durand', prenom: null, ville_livraison: null, notes: null });
  });

  it('a work site: budget absent when null, expenses 0 when absent', () => {
    const w = mapChantier({ id: 'w', nom: 'Toit', budget_ht: null });
    expect('budget_ht' in w).toBe(false);
    expect(w.depenses_ht).toBe(0);
    expect(mapChantier({ budget_ht: '1500', depenses_ht: '20.5' })).toMatchObject({ budget_ht: 1500, depenses_ht: 20.5 });
  });

  it('a purchase: empty supplier and date, zero amounts, "comptabilise"', () => {
    expect(mapAchat({ id: 'a' })).toMatchObject({ fournisseur: '', date_facture: '', montant_ht: 0, montant_tva: 0, montant_ttc: 0, statut: 'comptabilise', tva_deductible: false });
  });

  it('an item is read back as stored', () => {
    const row = { id: 'p', nom: 'Zinc', prix_ht: '12.50', extra: true };
    expect(mapProduit(row)).toBe(row);
  });
});
