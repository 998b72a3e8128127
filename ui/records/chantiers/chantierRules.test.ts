import { describe, expect, it } from 'vitest';
import { suiviChantier, type Chantier, type Client, type Devis, type Facture, type Ligne } from '../../core';
import { ledger, Q1, Q2 } from '../../core/testing/cancelledLedger';
import {
  budgetUse,
  chantierFields,
  chantierFormError,
  chantierFormValues,
  filterChantiers,
  longDate,
  plannedDays,
  suiviDevis,
  suivisOf,
} from './chantierRules';

const line = (id: string, over: Partial<Ligne> = {}) => ({ id, type: 'ligne', description: id, quantite: 1, total_ht: 0, ...over }) as Ligne;
const quote = (over: Partial<Devis> = {}): Devis => ({ ...Q1, id: 'D', chantier_id: 'W', sous_total_ht: 100, statut: 'accepte', lignes: [line('A'), line('B')], ...over });
const inv = (id: string, over: Partial<Facture> = {}): Facture => ({ ...ledger[4]!, id, numero: id, devis_id: 'D', chantier_id: 'W', sous_type: null, lignes: [], statut: 'emise', sous_total_ht: 0, total_ttc: 0, ...over });

describe('billing follow-up of a quote', () => {
  it.each<[string, Devis, Facture[], string[]]>([
    ['accepted with only a draft and a cancelled pair', quote(), [inv('d', { statut: 'brouillon', sous_total_ht: 100 }), inv('x', { statut: 'annulee', annulee_par: 'ax', sous_total_ht: 50 }), inv('ax', { avoir_de: 'x', sous_total_ht: -50 })], ['Devis accepte sans facturation.']],
    ['100.50 on 100.00 stays within 1 %', quote(), [inv('f', { sous_total_ht: 100.5 })], ['Prevoir la facture finale de cloture.']],
    ['101.01 on 100.00 is too much', quote(), [inv('f', { sous_total_ht: 101.01 })], ['Facturation superieure au devis.', 'Prevoir la facture finale de cloture.']],
    ['a final invoice leaving exactly 1 euro is settled', quote(), [inv('f', { sous_type: 'finale', sous_total_ht: 99 })], []],
    ['a final invoice leaving 1.01 is not', quote(), [inv('f', { sous_type: 'finale', sous_total_ht: 98.99 })], ['Facture finale presente mais solde HT restant.']],
    [
      'two progress invoices below 100 %',
      quote({ sous_total_ht: 1000 }),
      [inv('s1', { sous_type: 'situation', sous_total_ht: 200, lignes: [line('x', { source_ligne_id: 'A', avt_cumul: 20 })] }), inv('s2', { sous_type: 'situation', sous_total_ht: 200, lignes: [line('y', { source_ligne_id: 'A', avt_cumul: 40 })] })],
      ['Prochaine situation n°3 possible.'],
    ],
    [
      'a retention followed',
      quote(),
      [inv('f', { sous_type: 'finale', sous_total_ht: 100, lignes: [line('r', { est_retenue_garantie: true, retenue_garantie_montant: 6 })] })],
      ['Retenue de garantie suivie : 6,00\u00a0€ TTC.'],
    ],
  ])('%s', (_case, devis, factures, alerts) => {
    expect(suiviDevis(devis, factures).alertes).toEqual(alerts);
  });

  it('work progress: a line without source is matched by description; the largest progress counts; no priced line gives 0', () => {
    const devis = quote({ lignes: [{ ...line('A'), description: 'Carrelage' }, line('B'), { ...line('T'), type: 'section' }] });
    const s1 = inv('s1', { sous_type: 'situation', lignes: [line('n1', { description: 'Carrelage', avt_cumul: 80 }), line('n2', { source_ligne_id: 'B', avt_cumul: 30 })] });
    const s2 = inv('s2', { sous_type: 'situation', lignes: [line('n3', { description: 'Carrelage', avt_cumul: 50 })] });
    expect(suiviDevis(devis, [s1, s2]).avancementTravaux).toBe(55);
    expect(suiviDevis(quote({ lignes: [{ ...line('T'), type: 'texte' }] }), [s1]).avancementTravaux).toBe(0);
  });

  it('orders the invoices by date then number and counts a cancelled pair as zero', () => {
    const f = suiviDevis(Q1, ledger);
    expect(f.factures.map((x) => x.id)).toEqual(['F-D1', 'F-S1', 'F-F1', 'AV-F']);
    expect(f.facturesValides.map((x) => x.id)).toEqual(['F-D1', 'F-S1']);
    expect(f.factureHT).toBeCloseTo(1534 + 2045.35, 2);
    expect(f.avancementFacturation).toBe(70);
    expect(f.avancementTravaux).toBe(38); // (50 + 25) / 2, rounded
    expect(f.alertes).toEqual(['Prochaine situation n°2 possible.']);
    expect(suiviDevis(Q2, ledger).alertes).toEqual(['Devis accepte sans facturation.']);
  });

  it('the work site figures leave a cancelled invoice and its credit note out', () => {
    const s = suiviChantier({ id: 'W', depenses_ht: 0 }, [Q1, Q2], ledger);
    expect(s.facture_ht).toBeCloseTo(1534 + 2045.35, 2);
    expect(s.encaisse_ttc).toBeCloseTo(1840.8 + 2454.42, 2);
  });
});

describe('budget use', () => {
  it.each([
    [1000, 500, { percent: 50, bar: 'bg-primary-600' }],
    [1000, 710, { percent: 71, bar: 'bg-orange-500' }],
    [1000, 910, { percent: 91, bar: 'bg-red-500' }],
    [1000, 1000, { percent: 100, bar: 'bg-red-800' }],
    [1000, 2000, { percent: 100, bar: 'bg-red-800' }],
    [undefined, 500, null],
    [1000, 0, null],
  ])('budget %s, spent %s', (budget_ht, depenses_ht, use) => {
    expect(budgetUse({ budget_ht, depenses_ht })).toEqual(use);
  });
});

describe('list, dates and form', () => {
  const clients = new Map<string, Client>([['c1', { id: 'c1', nom: 'Durand', entreprise: 'Toits Ouest' } as Client]]);
  const site = (id: string, over: Partial<Chantier>): Chantier => ({ ...chantierFields(chantierFormValues()), id, created_at: '', updated_at: '', ...over }) as Chantier;
  const sites = [site('a', { nom: 'Cuisine', client_id: 'c1', statut: 'en_cours' }), site('b', { nom: 'Toiture', adresse: '3 rue Haute', client_id: 'zz', statut: 'termine' })];

  it.each<[string, 'tous' | 'en_cours' | 'termine', string[]]>([
    ['', 'tous', ['a', 'b']],
    ['OUEST', 'tous', ['a']],
    ['durand', 'tous', ['a']],
    ['haute', 'tous', ['b']],
    ['', 'termine', ['b']],
    ['cuisine', 'termine', []],
  ])('"%s" in %s lists %o', (term, filter, ids) => {
    expect(filterChantiers(sites, clients, term, filter).map((c) => c.id)).toEqual(ids);
  });

  it('writes dates the French way and counts the planned days', () => {
    expect([longDate('2025-01-05'), longDate(null), plannedDays('2025-01-05', '2025-02-04'), plannedDays('2025-01-05', null)]).toEqual(['5 janv. 2025', '?', 30, null]);
  });

  it('refuses a missing client first, then a blank name; a cleared budget is unset, empty expenses are 0', () => {
    const v = chantierFormValues();
    expect(chantierFormError({ ...v, nom: '' })).toBe('Sélectionnez un client');
    expect(chantierFormError({ ...v, client_id: 'c1', nom: '  ' })).toBe('Nom du chantier requis');
    const stored = site('a', { client_id: 'c1', nom: 'X', budget_ht: 5000, depenses_ht: 12, date_fin_reelle: '2026-03-01' });
    const fields = chantierFields({ ...chantierFormValues(stored), budget_ht: '', depenses_ht: '' }, stored);
    expect(fields).toMatchObject({ budget_ht: undefined, depenses_ht: 0, date_fin_reelle: '2026-03-01', statut: 'en_attente' });
    expect(chantierFields({ ...chantierFormValues(stored), budget_ht: '7500.5' }).budget_ht).toBe(7500.5);
  });
});

describe('follow-up of every work site', () => {
  it('grouping the documents once gives each work site the follow-up it has alone', () => {
    const sites = [{ id: 'W', nom: 'Maison', depenses_ht: 500 }, { id: 'V', nom: 'Vide' }] as Chantier[];
    const devis = [Q1, Q2, { ...Q2, id: 'Q3', chantier_id: 'V', statut: 'refuse' } as Devis];
    const suivis = suivisOf(sites, devis, ledger);
    for (const c of sites) expect(suivis.get(c.id)).toEqual(suiviChantier(c, devis, ledger));
    expect(suivis.get('W')!.facture_ht).toBeGreaterThan(0);
  });
});
