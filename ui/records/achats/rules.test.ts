import { describe, expect, it } from 'vitest';
import type { Achat, Facture } from '../../core';
import {
  achatFromForm,
  cashPosition,
  emptyForm,
  formAmounts,
  formFromAchat,
  formProblem,
  modeOf,
  monthFigures,
  readAmount,
  regimeLabel,
  vatLabel,
  withMode,
  withRate,
  type AchatForm,
} from './rules';

const form = (over: Partial<AchatForm>): AchatForm => ({ ...emptyForm('2026-03-10'), fournisseur: 'Point P', ...over });
const stored = (f: AchatForm, id = 'a1'): Achat => ({ ...achatFromForm(f), id, created_at: '', updated_at: '' });

describe('purchase amounts, entered excluding VAT or from the invoice', () => {
  it.each([
    ['HT at 5.5', { mode: 'standard', montant: '100', taux: 5.5 }, { ht: 100, tva: 5.5, ttc: 105.5 }, 'standard', '5.5%'],
    ['HT with French decimals', { mode: 'standard', montant: ' 12,345 ', taux: 20 }, { ht: 12.35, tva: 2.47, ttc: 14.82 }, 'standard', '20%'],
    ['TTC and real VAT', { mode: 'tva_reelle', ttc: '18,20', tva: '0,58', taux: 10 }, { ht: 17.62, tva: 0.58, ttc: 18.2 }, 'tva_reelle', 'TVA réelle'],
    ['TTC whose VAT matches the rate', { mode: 'tva_reelle', ttc: '120', tva: '20', taux: 20 }, { ht: 100, tva: 20, ttc: 120 }, 'standard', '20%'],
    ['reverse charge', { mode: 'autoliquidation', montant: '1000', taux: 20 }, { ht: 1000, tva: 200, ttc: 1000 }, 'autoliquidation', 'Autoliquidée'],
    ['without VAT', { mode: 'sans_tva', montant: '42,5', taux: 0 }, { ht: 42.5, tva: 0, ttc: 42.5 }, 'sans_tva', 'Sans TVA'],
    ['unreadable and negative amounts', { mode: 'standard', montant: '-5', taux: 20 }, { ht: 0, tva: 0, ttc: 0 }, 'sans_tva', 'Sans TVA'],
  ] as const)('%s', (_, over, amounts, reopened, label) => {
    const f = form(over as Partial<AchatForm>);
    expect(formAmounts(f)).toEqual(amounts);
    const a = stored(f);
    expect(modeOf(a)).toBe(reopened);
    expect(vatLabel(a)).toBe(label);
  });

  it('a purchase entered from its invoice keeps the rate last chosen and reopens as entered', () => {
    const a = stored(form({ mode: 'tva_reelle', ttc: '18,20', tva: '0,58', taux: 10 }));
    expect(a).toMatchObject({ montant_ht: 17.62, taux_tva: 10, montant_tva: 0.58, montant_ttc: 18.2, statut: 'comptabilise' });
    expect(formFromAchat(a)).toMatchObject({ mode: 'tva_reelle', ttc: '18,2', tva: '0,58', taux: 10 });
    expect(formFromAchat(stored(form({ mode: 'autoliquidation', montant: '1000' })))).toMatchObject({ mode: 'autoliquidation', montant: '1000' });
  });

  it('checks in order and refuses a real VAT that is not below the total', () => {
    expect(formProblem(form({ fournisseur: ' ', date_facture: '' }))).toBe('Renseigne le fournisseur.');
    expect(formProblem(form({ date_facture: '' }))).toBe('Renseigne la date de facture.');
    expect(formProblem(form({ mode: 'tva_reelle', ttc: '0' }))).toBe('Renseigne le TTC payé.');
    expect(formProblem(form({ mode: 'tva_reelle', ttc: '18,20', tva: '18,2' }))).toBe('La TVA réelle doit être inférieure au TTC.');
    expect(formProblem(form({ montant: 'abc' }))).toBe('Le montant HT doit être supérieur à 0.');
    expect(formProblem(form({ montant: '10' }))).toBeNull();
  });

  it('is deductible only when ticked with some VAT; modes and rates move the rate and the box', () => {
    expect(achatFromForm(form({ mode: 'sans_tva', montant: '10', tva_deductible: true })).tva_deductible).toBe(false);
    const none = withMode(form({ taux: 10 }), 'sans_tva');
    expect(none).toMatchObject({ taux: 0, tva_deductible: false });
    expect(withMode({ ...none, tva_deductible: true }, 'standard')).toMatchObject({ taux: 20, tva_deductible: true });
    expect(withMode(form({ taux: 10 }), 'autoliquidation').taux).toBe(10);
    expect(withRate(form({}), 0).tva_deductible).toBe(false);
    expect(achatFromForm(form({ mode: 'sans_tva', montant: '10', taux: 20 })).taux_tva).toBe(0);
  });

  it('reads amounts the French way and names the regime', () => {
    expect([readAmount('1 200'), readAmount('0,005'), readAmount('-3,5', true), readAmount('')]).toEqual([0, 0.01, -3.5, 0]);
    expect([regimeLabel(null), regimeLabel({ regime_tva: 'reel_normal' }), regimeLabel({ franchise_tva: true, regime_tva: 'reel_normal' })]).toEqual([
      'Mini-réel',
      'Réel normal',
      'Franchise en base',
    ]);
  });
});

const invoice = (over: Partial<Facture> & Pick<Facture, 'id'>): Facture =>
  ({ numero: over.id, statut: 'emise', sous_total_ht: 1000, total_tva: 200, total_ttc: 1200, date_emission: '2026-03-05', date_paiement: null, avoir_de: null, annulee_par: null, created_at: '2026-03-05T08:00:00Z', ...over }) as Facture;

const achat = (over: Partial<Achat> & Pick<Achat, 'id'>): Achat =>
  ({ fournisseur: 'F', categorie: null, date_facture: '2026-03-12', numero_facture: null, description: null, montant_ht: 100, taux_tva: 20, montant_tva: 20, montant_ttc: 120, tva_deductible: true, statut: 'comptabilise', reference_justificatif: null, notes: null, created_at: '', updated_at: '', ...over }) as Achat;

describe("the month's VAT, result and cash", () => {
  // Issued in March, paid in April.
  const late = invoice({ id: 'F1', statut: 'payee', date_paiement: '2026-04-02' });
  // Issued and paid in March, cancelled by a credit note in April.
  const cancelled = invoice({ id: 'F2', statut: 'annulee', date_paiement: '2026-03-20', annulee_par: 'AV2', total_tva: 50, total_ttc: 300, sous_total_ht: 250 });
  const credit = invoice({ id: 'AV2', avoir_de: 'F2', date_emission: '2026-04-10', total_tva: -50, total_ttc: -300, sous_total_ht: -250 });
  const unpaid = invoice({ id: 'F3', date_emission: '2026-03-25', total_tva: 7 });
  const draft = invoice({ id: 'F4', statut: 'brouillon', total_tva: 1000 });
  const factures = [late, cancelled, credit, unpaid, draft];
  const achats = [
    achat({ id: 'A1' }),
    achat({ id: 'A2', montant_ht: 1000, montant_tva: 200, montant_ttc: 1000 }), // reverse charge
    achat({ id: 'A3', tva_deductible: false, date_facture: '2026-03-31' }),
    achat({ id: 'A4', date_facture: '2026-04-01' }),
  ];

  it.each([
    ['receipts, March', false, '2026-03', { collectee: 50 + 200, deductible: 220, solde: 30, autoliquidee: 200 }],
    ['receipts, April', false, '2026-04', { collectee: 200 - 50, deductible: 20, solde: 130, autoliquidee: 0 }],
    ['debits, March', true, '2026-03', { collectee: 200 + 50 + 7 + 200, deductible: 220, solde: 237, autoliquidee: 200 }],
    ['debits, April', true, '2026-04', { collectee: -50, deductible: 20, solde: -70, autoliquidee: 0 }],
  ])('VAT on %s', (_, debits, mois, expected) => {
    expect(monthFigures(achats, factures, { option_tva_debits: debits }, mois)).toMatchObject(expected);
  });

  it('a cancelled invoice and its credit note net to zero over both months, on debits and on receipts', () => {
    for (const debits of [false, true]) {
      const both = ['2026-03', '2026-04'].map((m) => monthFigures([], [cancelled, credit], { option_tva_debits: debits }, m));
      expect(both[0]!.collectee + both[1]!.collectee).toBe(0);
      expect(both[0]!.ca_ht + both[1]!.ca_ht).toBe(0);
    }
  });

  it('result, cash and margin of the month; a VAT-exempt profile shows no VAT', () => {
    const march = monthFigures(achats, factures, { franchise_tva: true }, '2026-03');
    expect(march).toMatchObject({ collectee: 0, deductible: 0, solde: 0, autoliquidee: 0, encaissees: 1, ca_ht: 250, achats_ht: 1200, achats_ttc: 1240 });
    expect(march).toMatchObject({ resultat_ht: -950, tresorerie_ttc: 300 - 1240, taux_marge: -380 });
    expect(monthFigures([], [], null, '2026-07').taux_marge).toBeNull();
  });

  it('cash counts movements after the starting day up to the end of the month', () => {
    // 2026-03-20 (F2 paid) is the starting day itself: already in the balance.
    expect(cashPosition(-100.5, '2026-03-20', achats, factures, '2026-03')).toEqual({ entrees: 0, sorties: 120, mouvements: -120, tresorerie: -220.5 });
    // From March 1st to the end of April: F2, F1, the credit note paying F2 back; four purchases.
    expect(cashPosition(0, '2026-03-01', achats, factures, '2026-04')).toEqual({ entrees: 1200, sorties: 1360, mouvements: -160, tresorerie: -160 });
  });
});
