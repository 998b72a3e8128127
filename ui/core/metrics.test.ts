import { describe, expect, it } from 'vitest';
import {
  acceptationDevis,
  chiffresPeriode,
  classeMarge,
  classeScore,
  dateInPeriod,
  delaiMoyenPaiement,
  encaissementsParMois,
  estAchatAutoliquide,
  estFactureAEncaisser,
  estFactureEnRetard,
  estFacturePayee,
  evolution,
  joursEntre,
  montantAEncaisser,
  pourcentage,
  rentabiliteDocument,
  scoreDevis,
  suiviChantier,
  tauxAcceptation,
  tvaAutoliquidee,
  tvaDeductible,
  tvaDuMois,
  type ScoreDevisInput,
} from './metrics';
import type { Achat, Devis, Facture, Ligne } from './records';
import { ledger, Q1, TODAY } from './testing/cancelledLedger';

const f = (over: Partial<Facture>) => ({ statut: 'emise', date_paiement: null, ...over }) as Facture;
const a = (over: Partial<Achat>) => ({ statut: 'comptabilise', montant_ht: 0, montant_tva: 0, montant_ttc: 0, tva_deductible: false, ...over }) as Achat;
const d = (over: Partial<Devis>) => ({ statut: 'brouillon', lignes: [], sous_total_ht: 0, chantier_id: null, ...over }) as Devis;
const line = (over: Partial<Ligne>) => ({ id: 'l', type: 'ligne', description: 'Pose', quantite: 1, prix_unitaire_ht: 100, total_ht: 100, ...over }) as Ligne;

describe('paid, to be cashed, overdue', () => {
  const TODAY = '2026-06-01';
  const LATE = { date_echeance: '2026-05-31' };
  it.each<[string, Partial<Facture>, boolean, boolean, boolean]>([
    ['brouillon', { statut: 'brouillon', ...LATE }, false, false, false],
    ['emise, due yesterday', { statut: 'emise', ...LATE }, false, true, true],
    ['emise, due today', { statut: 'emise', date_echeance: TODAY }, false, true, false],
    ['emise, no due date', { statut: 'emise', date_echeance: '' }, false, true, false],
    ['envoyee, due yesterday', { statut: 'envoyee', ...LATE }, false, true, true],
    ['en_retard', { statut: 'en_retard' }, false, true, true],
    ['payee', { statut: 'payee', ...LATE }, true, false, false],
    ['payee with a date', { statut: 'payee', date_paiement: '2026-03-01' }, true, false, false],
    ['annulee', { statut: 'annulee', annulee_par: 'av', ...LATE }, false, false, false],
    ['importee, paid', { statut: 'importee', date_paiement: '2026-03-01' }, true, false, false],
    ['importee, unpaid', { statut: 'importee', date_paiement: null }, false, true, false],
    ['importee, empty payment date', { statut: 'importee', date_paiement: '' }, false, true, false],
    ['emise but already cancelled', { statut: 'emise', annulee_par: 'av', ...LATE }, false, false, false],
    ['credit note, due yesterday', { statut: 'emise', avoir_de: 'f', ...LATE }, false, false, false],
    ['credit note marked en_retard', { statut: 'en_retard', avoir_de: 'f' }, false, false, false],
    ['credit note marked payee', { statut: 'payee', avoir_de: 'f', date_paiement: '2026-03-01' }, false, false, false],
  ])('%s: paid %s, to be cashed %s, overdue %s', (_, over, paid, toCash, late) => {
    const inv = f(over);
    expect(estFacturePayee(inv)).toBe(paid);
    expect(estFactureAEncaisser(inv)).toBe(toCash);
    expect(estFactureEnRetard(inv, TODAY)).toBe(late);
  });
});

describe('purchase VAT', () => {
  it.each([
    ['reverse charge, deductible', { montant_ht: 100, montant_tva: 20, montant_ttc: 100, tva_deductible: true }, true, 20, 20],
    ['reverse charge within a cent', { montant_ht: 100, montant_tva: 20, montant_ttc: 100.009, tva_deductible: false }, true, 20, 0],
    ['VAT paid to the supplier', { montant_ht: 100, montant_tva: 20, montant_ttc: 120, tva_deductible: true }, false, 0, 20],
    ['no VAT at all', { montant_ht: 100, montant_tva: 0, montant_ttc: 100, tva_deductible: true }, false, 0, 0],
    ['not recorded', { statut: 'brouillon', montant_ht: 100, montant_tva: 20, montant_ttc: 100, tva_deductible: true }, false, 0, 0],
  ])('%s', (_, over, reverse, collected, deductible) => {
    const p = a(over as Partial<Achat>);
    expect(estAchatAutoliquide(p)).toBe(reverse);
    expect(tvaAutoliquidee(p)).toBe(collected);
    expect(tvaDeductible(p)).toBe(deductible);
  });
});

describe('rentabiliteDocument and the colour classes', () => {
  it('counts only included priced lines', () => {
    const r = rentabiliteDocument([
      line({ quantite: 2, cout_unitaire_ht: 60, total_ht: 200 }),
      line({ id: 'o', est_option: true, cout_unitaire_ht: 50, total_ht: 100 }),
      { id: 's', type: 'section', est_option: true } as Ligne,
      line({ id: 'in-optional-section', cout_unitaire_ht: 70, total_ht: 90 }),
      { id: 's2', type: 'section' } as Ligne,
      line({ id: 'no-cost', quantite: 3, total_ht: 50 }),
      { id: 't', type: 'texte', quantite: 9, cout_unitaire_ht: 9 } as Ligne,
    ]);
    expect(r).toEqual({ cout_estime_ht: 120, vente_ht: 250, marge_ht: 130, taux_marge: 52 });
  });

  it('has a rate of 0 without sales', () => {
    expect(rentabiliteDocument([line({ total_ht: 0, cout_unitaire_ht: 10 })])).toEqual({ cout_estime_ht: 10, vente_ht: 0, marge_ht: -10, taux_marge: 0 });
    expect(rentabiliteDocument(null)).toEqual({ cout_estime_ht: 0, vente_ht: 0, marge_ht: 0, taux_marge: 0 });
  });

  it.each([
    [35, 20, 'green'],
    [34.99, 20, 'amber'],
    [20, 20, 'amber'],
    [19.99, 20, 'red'],
    [15, 0, 'green'],
    [-5, 0, 'red'],
  ])('classeMarge(%s, %s) is %s', (rate, min, cls) => expect(classeMarge(rate, min)).toBe(cls));

  it.each([
    [100, 'green'],
    [85, 'green'],
    [84, 'amber'],
    [65, 'amber'],
    [64, 'red'],
    [0, 'red'],
  ])('classeScore(%s) is %s', (score, cls) => expect(classeScore(score)).toBe(cls));
});

describe('scoreDevis', () => {
  const profil = { nom: 'Bati', siret: '73282932000074', adresse: '1 quai', ville: 'Nantes' };
  const client = { nom: 'Durand', email: 'd@example.com', adresse: '5 rue', code_postal: '44000', ville: 'Nantes' };
  const complete: ScoreDevisInput = {
    client,
    profil,
    titre: 'Salle de bains',
    lignes: [line({ quantite: 2, prix_unitaire_ht: 100, total_ht: 200, cout_unitaire_ht: 50 })],
    dateEmission: '2026-03-01',
    dateValidite: '2026-04-01',
    conditions: '30 jours',
    cgv: 'CGV',
    chantierId: 'c1',
    tauxMargeMin: 20,
  };

  it('a complete quote scores 100', () => {
    expect(scoreDevis(complete)).toEqual({
      score: 100,
      erreurs: [],
      alertes: [],
      rentabilite: { cout_estime_ht: 100, vente_ht: 200, marge_ht: 100, taux_marge: 50 },
    });
  });

  it('an empty quote under a complete profile scores 33 with three errors and three alerts', () => {
    const s = scoreDevis({ ...complete, client: null, titre: ' ', lignes: [], conditions: '', cgv: null, chantierId: '' });
    expect(s.score).toBe(33);
    expect(s.erreurs).toEqual(['Client non selectionne.', 'Objet du devis manquant.', 'Aucune ligne chiffree.']);
    expect(s.alertes).toEqual(['Conditions de paiement absentes.', 'CGV absentes du devis.', 'Aucun chantier associe.']);
  });

  it('counts each test once, in order, and never goes below 0', () => {
    const s = scoreDevis({
      ...complete,
      client: null,
      profil: { nom: 'Bati' },
      titre: '',
      lignes: [
        line({ id: 'a', description: ' ', quantite: 0, prix_unitaire_ht: 0, total_ht: 0 }),
        line({ id: 'b', description: '', quantite: -1, prix_unitaire_ht: 0, total_ht: 0, cout_unitaire_ht: -10 }),
        line({ id: 'c', quantite: 1, prix_unitaire_ht: 0, total_ht: 0, cout_unitaire_ht: 10 }),
      ],
      dateEmission: '2026-03-10',
      dateValidite: '2026-03-01',
      conditions: null,
      cgv: '',
      chantierId: null,
    });
    expect(s.score).toBe(0);
    expect(s.erreurs).toEqual([
      'Client non selectionne.',
      'Objet du devis manquant.',
      "Une ligne chiffree n'a pas de description.",
      'Une ligne chiffree a une quantite nulle.',
      'Une ligne chiffree a un prix de vente a 0.',
      "La date de validite est anterieure a la date d'emission.",
    ]);
    expect(s.alertes).toEqual([
      'Conditions de paiement absentes.',
      'CGV absentes du devis.',
      'Aucun chantier associe.',
      'Profil entreprise incomplet pour un document conforme.',
      'Marge estimee inferieure a 20%.',
    ]);
  });

  it.each([
    ['a client without contact', { client: { ...client, email: '' } }, 92, ['Client sans email ni telephone.']],
    ['a client without postcode', { client: { ...client, code_postal: null } }, 94, ['Adresse client incomplete.']],
    ['a margin below the minimum', { tauxMargeMin: 60 }, 90, ['Marge estimee inferieure a 60%.']],
    ['a margin at the minimum', { tauxMargeMin: 50 }, 100, []],
    ['lines without cost never get the margin alert', { lignes: [line({ total_ht: 100 })], tauxMargeMin: 80 }, 100, []],
    ['options are not judged', { lignes: [...complete.lignes, line({ id: 'o', est_option: true, description: '', quantite: 0 })] }, 100, []],
  ])('%s', (_, over, score, alertes) => {
    const s = scoreDevis({ ...complete, ...(over as Partial<ScoreDevisInput>) });
    expect(s.score).toBe(score);
    expect(s.alertes).toEqual(alertes);
    expect(s.erreurs).toEqual([]);
  });
});

describe('suiviChantier', () => {
  const W = { id: 'w1', depenses_ht: 0 };

  it('follows an accepted quote, its invoices and its payments', () => {
    const devis = [
      d({ id: 'q1', chantier_id: 'w1', statut: 'accepte', sous_total_ht: 10000, lignes: [line({ quantite: 10, cout_unitaire_ht: 600, total_ht: 10000 })] }),
      d({ id: 'q2', chantier_id: 'w1', statut: 'envoye', sous_total_ht: 5000 }),
      d({ id: 'q3', chantier_id: 'autre', statut: 'accepte', sous_total_ht: 999 }),
    ];
    const factures = [
      f({ id: 'f1', chantier_id: 'w1', statut: 'payee', sous_total_ht: 3000, total_ttc: 3600 }),
      f({ id: 'f2', chantier_id: 'w1', statut: 'emise', sous_total_ht: 2000, total_ttc: 2400 }),
      f({ id: 'f3', chantier_id: 'w1', statut: 'brouillon', sous_total_ht: 700, total_ttc: 840 }),
      f({ id: 'f4', chantier_id: 'w1', statut: 'annulee', sous_total_ht: 500, total_ttc: 600 }),
      f({ id: 'f5', chantier_id: 'w1', statut: 'importee', date_paiement: '2026-01-01', sous_total_ht: 100, total_ttc: 120 }),
    ];
    const s = suiviChantier({ ...W, depenses_ht: 7200 }, devis, factures);
    expect(s.devisLies.map((x) => x.id)).toEqual(['q1', 'q2']);
    expect(s.facturesLiees).toHaveLength(5);
    expect(s.devisSignes.map((x) => x.id)).toEqual(['q1']);
    expect(s).toMatchObject({
      vendu_ht: 10000,
      prevision_ht: 10000,
      cout_prevu_ht: 6000,
      depenses_reelles_ht: 7200,
      facture_ht: 5100,
      facture_ttc: 6120,
      encaisse_ttc: 3600,
      base_vente_ht: 10000,
      marge_prevue_ht: 4000,
      marge_reelle_ht: 2800,
      taux_marge_prevue: 40,
      reste_a_facturer_ht: 4900,
      avancement_facturation: 51,
      avancement_depenses: 120,
      alertes: ['Depenses reelles superieures au cout prevu.', 'Reste a facturer sur ce chantier.'],
    });
    // Rates are not rounded.
    expect(s.taux_marge_reelle).toBeCloseTo(28, 9);
  });

  it('works from the active quotes when none is accepted, and caps the progress figures', () => {
    const devis = [
      d({ chantier_id: 'w1', statut: 'envoye', sous_total_ht: 1000, lignes: [line({ quantite: 1, cout_unitaire_ht: 100, total_ht: 1000 })] }),
      d({ chantier_id: 'w1', statut: 'refuse', sous_total_ht: 5000 }),
    ];
    const s = suiviChantier({ ...W, depenses_ht: 400 }, devis, [f({ chantier_id: 'w1', statut: 'emise', sous_total_ht: 1500, total_ttc: 1800 })]);
    expect(s).toMatchObject({ vendu_ht: 0, prevision_ht: 1000, base_vente_ht: 1000, cout_prevu_ht: 100, reste_a_facturer_ht: 0, avancement_facturation: 100, avancement_depenses: 150 });
    expect(s.alertes).toEqual([
      'Aucun devis accepte : pilotage base sur les devis actifs.',
      'Depenses reelles superieures au cout prevu.',
      'Montant facture superieur au montant vendu.',
    ]);
  });

  it.each([
    [10150, true],
    [10100, false],
    [10050, false],
  ])('invoices of %s against 10 000 sold: overbilled %s', (billed, over) => {
    const s = suiviChantier(W, [d({ chantier_id: 'w1', statut: 'accepte', sous_total_ht: 10000 })], [f({ chantier_id: 'w1', statut: 'envoyee', sous_total_ht: billed })]);
    expect(s.alertes.includes('Montant facture superieur au montant vendu.')).toBe(over);
  });

  it('only refused quotes: no active quote, a base of 0 and two alerts', () => {
    const s = suiviChantier(W, [d({ chantier_id: 'w1', statut: 'refuse', sous_total_ht: 8000 })], []);
    expect(s).toMatchObject({ base_vente_ht: 0, prevision_ht: 0, taux_marge_prevue: 0, avancement_facturation: 0, avancement_depenses: 0 });
    expect(s.alertes).toEqual([
      'Aucun devis accepte : pilotage base sur les devis actifs.',
      'Aucun cout prevu : marge previsionnelle non exploitable.',
    ]);
  });
});

describe('period figures', () => {
  const factures = [
    f({ statut: 'payee', date_paiement: '2026-03-15', date_emission: '2026-02-20', sous_total_ht: 1000, total_tva: 200, total_ttc: 1200 }),
    f({ statut: 'importee', date_paiement: '2026-03-02T09:00:00Z', date_emission: '2026-03-01', sous_total_ht: 500, total_tva: 50, total_ttc: 550 }),
    f({ statut: 'payee', date_paiement: '2026-04-01', date_emission: '2026-03-31', sous_total_ht: 300, total_tva: 60, total_ttc: 360 }),
    f({ statut: 'emise', date_emission: '2026-03-10', sous_total_ht: 800, total_tva: 160, total_ttc: 960 }),
    f({ statut: 'en_retard', date_emission: '2025-12-01', sous_total_ht: 100, total_tva: 20, total_ttc: 120 }),
    // Paid, then cancelled by a credit note in April: each counts in its own month.
    f({ id: 'x', statut: 'annulee', annulee_par: 'av', date_emission: '2026-03-05', date_paiement: '2026-03-06', sous_total_ht: 50, total_tva: 10, total_ttc: 60 }),
    f({ id: 'av', statut: 'emise', avoir_de: 'x', date_emission: '2026-04-10', sous_total_ht: -50, total_tva: -10, total_ttc: -60 }),
    f({ statut: 'brouillon', date_emission: '2026-03-05', sous_total_ht: 70, total_tva: 14, total_ttc: 84 }),
  ];
  const achats = [
    a({ date_facture: '2026-03-03', montant_ht: 400, montant_tva: 80, montant_ttc: 480, tva_deductible: true }),
    a({ date_facture: '2026-03-20', montant_ht: 100, montant_tva: 20, montant_ttc: 100, tva_deductible: true }),
    a({ date_facture: '2026-03-21', montant_ht: 999, montant_tva: 1, montant_ttc: 1000, statut: 'autre' }),
    a({ date_facture: '2026-04-02', montant_ht: 50, montant_tva: 10, montant_ttc: 60, tva_deductible: true }),
  ];

  it.each([
    ['2026-03-15', '2026-03', true],
    ['2026-03-15T23:59:59Z', '2026-03', true],
    ['2026-03-15', '2026', true],
    ['2026-04-01', '2026-03', false],
    ['2026-031', '2026-03', false],
    [null, '2026', false],
  ])('%j falls in %s: %s', (date, period, inside) => expect(dateInPeriod(date, period)).toBe(inside));

  it('a month: collected revenue, purchases, estimated result and margin rate', () => {
    expect(chiffresPeriode(factures, achats, '2026-03')).toEqual({
      ca_encaisse_ttc: 1810,
      ca_encaisse_ht: 1550,
      achats_ht: 500,
      resultat_estime_ht: 1050,
      taux_marge: 68,
    });
    expect(chiffresPeriode(factures, achats, '2026-04')).toMatchObject({ ca_encaisse_ttc: 300, ca_encaisse_ht: 250 });
    expect(chiffresPeriode(factures, achats, '2026')).toMatchObject({ ca_encaisse_ht: 1800, achats_ht: 550, taux_marge: 69 });
  });

  it('a month without collected revenue has no margin rate', () => {
    expect(chiffresPeriode(factures, achats, '2026-05')).toEqual({ ca_encaisse_ttc: 0, ca_encaisse_ht: 0, achats_ht: 0, resultat_estime_ht: 0, taux_marge: null });
    expect(chiffresPeriode([], achats, '2026-03').taux_marge).toBeNull();
  });

  it('the amount to be cashed takes every date', () => {
    expect(montantAEncaisser(factures)).toBe(1080);
  });

  it.each([
    [150, 100, 50],
    [0, 100, -100],
    [100, 300, -67],
    [50, 0, null],
    [50, -10, null],
  ])('evolution(%s, %s) = %s', (cur, prev, change) => expect(evolution(cur, prev)).toBe(change));

  it('VAT of a month on payments: collected on paid invoices plus reverse charge, deductible on purchases', () => {
    expect(tvaDuMois(factures, achats, { franchise_tva: false, option_tva_debits: false }, '2026-03')).toEqual({
      collectee: 280,
      deductible: 100,
      // The March payments of 1,200 and 550 and the paid-then-cancelled 60; all three purchases on the books.
      ventes: 3,
      achats: 2,
      solde: 180,
      a_payer: 180,
      credit: 0,
    });
    // April: 60 paid on the 1st, 10 given back by the credit note.
    expect(tvaDuMois(factures, achats, null, '2026-04').collectee).toBe(50);
  });

  it('VAT of a month on debits: collected on issued invoices by issue date', () => {
    // March issues: 10 + 50 + 160 + 60 (not the draft); 20 of reverse charge. April: the credit note's −10.
    expect(tvaDuMois(factures, achats, { option_tva_debits: true }, '2026-03')).toMatchObject({ collectee: 300, deductible: 100, solde: 200 });
    expect(tvaDuMois(factures, achats, { option_tva_debits: true }, '2026-04').collectee).toBe(-10);
  });

  it('a VAT credit, and nothing at all under the exemption', () => {
    const big = [...achats, a({ date_facture: '2026-03-25', montant_ht: 5000, montant_tva: 1000, montant_ttc: 6000, tva_deductible: true })];
    expect(tvaDuMois(factures, big, null, '2026-03')).toMatchObject({ collectee: 280, deductible: 1100, solde: -820, a_payer: 0, credit: 820 });
    expect(tvaDuMois(factures, big, { franchise_tva: true }, '2026-03')).toEqual({ collectee: 0, deductible: 0, ventes: 0, achats: 0, solde: 0, a_payer: 0, credit: 0 });
  });

  it('acceptance rate over finalised quotes, dated by issue or creation', () => {
    const devis = [
      d({ statut: 'accepte', date_emission: '2026-03-01' }),
      d({ statut: 'accepte', date_emission: '', created_at: '2026-03-09T10:00:00Z' }),
      d({ statut: 'refuse', date_emission: '2026-03-02' }),
      d({ statut: 'expire', date_emission: '2026-02-27' }),
      d({ statut: 'envoye', date_emission: '2026-03-03' }),
      d({ statut: 'annule', date_emission: '2026-03-04' }),
    ];
    expect(tauxAcceptation(devis)).toBe(40);
    expect(tauxAcceptation(devis, '2026-03')).toBe(50);
    expect(tauxAcceptation([d({ statut: 'envoye' })])).toBe(0);
  });

  it('acceptance counts: quotes still open count neither as accepted nor as finalised', () => {
    const devis = [
      d({ statut: 'brouillon', date_emission: '2026-03-01' }),
      d({ statut: 'cree', date_emission: '2026-03-01' }),
      d({ statut: 'envoye', date_emission: '2026-03-01' }),
      d({ statut: 'accepte', date_emission: '2026-03-01' }),
      d({ statut: 'refuse', date_emission: '2026-03-28' }),
      d({ statut: 'accepte', date_emission: '2025-03-01' }),
    ];
    expect(acceptationDevis(devis, '2026')).toEqual({ taux: 50, acceptes: 1, finalises: 2 });
    expect(acceptationDevis(devis)).toEqual({ taux: 67, acceptes: 2, finalises: 3 });
    expect(acceptationDevis(devis, '2024')).toEqual({ taux: 0, acceptes: 0, finalises: 0 });
  });

  it('collected revenue of every month in one pass agrees with the month figures', () => {
    const all = [...factures, ...ledger, f({ statut: 'payee', date_paiement: '2025-12-31T23:00:00Z', sous_total_ht: 10, total_ttc: 12 })];
    const months = encaissementsParMois(all);
    expect([...months.keys()].sort()).toEqual(['2025-12', '2026-01', '2026-03', '2026-04', '2026-05']);
    for (const m of ['2025-11', '2025-12', '2026-01', '2026-02', '2026-03', '2026-04', '2026-05', '2026-06']) {
      const { ca_encaisse_ttc, ca_encaisse_ht } = chiffresPeriode(all, [], m);
      expect([months.get(m)?.ttc ?? 0, months.get(m)?.ht ?? 0].map((n) => Math.round(n * 100))).toEqual(
        [ca_encaisse_ttc, ca_encaisse_ht].map((n) => Math.round(n * 100)),
      );
    }
  });

  it.each<[string | null, string | null, number | null]>([
    ['2026-03-01', '2026-03-01', 0],
    ['2026-03-01', '2026-03-08T23:30:00Z', 7],
    ['2026-02-27', '2026-03-01', 2],
    ['2024-02-28', '2024-03-01', 2],
    ['2026-03-10', '2026-03-01', -9],
    ['', '2026-03-01', null],
    ['2026-03-01', null, null],
  ])('joursEntre(%j, %j) = %j', (from, to, days) => expect(joursEntre(from, to)).toBe(days));

  it('average payment delay in whole days over paid invoices', () => {
    // 23 days (20 Feb → 15 Mar 2026), 1 day, 1 day: 25 / 3 rounds to 8.
    expect(delaiMoyenPaiement(factures)).toBe(8);
    expect(delaiMoyenPaiement([f({ statut: 'emise', date_emission: '2026-01-01', date_paiement: '2026-02-01' })])).toBe(0);
  });

  it.each([
    [1, 3, 33],
    [2, 3, 67],
    [5, 0, 0],
    [0, 4, 0],
  ])('pourcentage(%s, %s) = %s', (part, whole, pct) => expect(pourcentage(part, whole)).toBe(pct));
});

describe('a cancelled invoice and its credit note net to zero', () => {
  const debits = { option_tva_debits: true };
  const months = Array.from({ length: 12 }, (_, i) => `2026-${String(i + 1).padStart(2, '0')}`);
  const cents = (n: number) => Math.round(n * 100);
  const vatYear = (profil: typeof debits | null) => months.reduce((s, m) => s + cents(tvaDuMois(ledger, [], profil, m).collectee), 0);

  // Only the deposit (1,840.80 TTC, VAT 306.80) and the progress invoice (2,454.42 TTC, VAT 409.07) stand.
  it.each<[string, () => number, number]>([
    ['to be cashed', () => montantAEncaisser(ledger), 0],
    ['overdue today', () => ledger.filter((x) => estFactureEnRetard(x, TODAY)).length, 0],
    ['output VAT over the year, on debits', () => vatYear(debits) / 100, 715.87],
    ['output VAT over the year, on receipts', () => vatYear(null) / 100, 715.87],
    ['output VAT of January, on debits (the 1,200.00 invoice counts)', () => tvaDuMois(ledger, [], debits, '2026-01').collectee, 506.8],
    ['output VAT of February, on debits (its credit note takes it back)', () => tvaDuMois(ledger, [], debits, '2026-02').collectee, -200],
    ['output VAT of February, on receipts (nothing was paid)', () => tvaDuMois(ledger, [], null, '2026-02').collectee, 0],
    ['output VAT of April, on receipts (a paid invoice given back)', () => tvaDuMois(ledger, [], null, '2026-04').collectee, -100],
    ['collected revenue TTC over the year', () => chiffresPeriode(ledger, [], '2026').ca_encaisse_ttc, 4295.22],
    ['collected revenue HT over the year', () => chiffresPeriode(ledger, [], '2026').ca_encaisse_ht, 3579.35],
    ['collected revenue of March (paid, cancelled later)', () => chiffresPeriode(ledger, [], '2026-03').ca_encaisse_ttc, 600],
    ['collected revenue of April (its credit note)', () => chiffresPeriode(ledger, [], '2026-04').ca_encaisse_ttc, -600],
    ['work site invoiced HT', () => suiviChantier({ id: 'W' }, [Q1], ledger).facture_ht, 3579.35],
    ['work site invoiced TTC', () => suiviChantier({ id: 'W' }, [Q1], ledger).facture_ttc, 4295.22],
    ['work site cashed TTC', () => suiviChantier({ id: 'W' }, [Q1], ledger).encaisse_ttc, 4295.22],
  ])('%s', (_, figure, expected) => {
    expect(cents(figure())).toBe(cents(expected));
  });
});
