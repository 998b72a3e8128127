import { describe, expect, test } from 'vitest';
import { REDUCED_VAT_MENTION } from '../core/vat';
import { computeAlerts } from './alerts';

const TODAY = '2026-03-15';
const reduced = [{ id: 'l1', type: 'ligne', designation: 'Pose', quantite: 1, prix_unitaire_ht: 100, taux_tva: 10 }];

const devis = (statut: string, date_validite: string, extra: Record<string, unknown> = {}) =>
  ({ statut, date_validite, lignes: [], notes: null, cgv: null, ...extra }) as never;
const facture = (statut: string, date_echeance: string, extra: Record<string, unknown> = {}) =>
  ({ statut, date_echeance, lignes: [], notes: null, cgv: null, ...extra }) as never;

const titles = (d: never[], f: never[]) => computeAlerts(d, f, TODAY).map((a) => a.title);

describe('late invoices', () => {
  test('en_retard, or issued or sent with a due date before today', () => {
    const f = [
      facture('en_retard', '2026-03-20'),
      facture('emise', '2026-03-14'),
      facture('envoyee', '2026-01-01T00:00:00Z'),
      facture('emise', TODAY),
      facture('payee', '2026-02-01'),
      facture('emise', ''),
    ];
    const [a] = computeAlerts([], f, TODAY);
    expect(a).toMatchObject({ id: 'factures-retard', count: 3, title: '3 factures en retard', detail: 'A relancer ou marquer payee.' });
  });
  test('never a credit note nor a cancelled invoice, whatever status they were stored with', () => {
    const f = [
      facture('emise', '2026-03-14', { avoir_de: 'f1' }),
      facture('en_retard', '2026-03-14', { avoir_de: 'f1' }),
      facture('emise', '2026-03-14', { annulee_par: 'av1' }),
      facture('annulee', '2026-03-14', { annulee_par: 'av1' }),
      facture('emise', ''),
    ];
    expect(titles([], f)).toEqual([]);
  });
  test('two give the plural, one the singular', () => {
    expect(titles([], [facture('en_retard', ''), facture('en_retard', '')])).toEqual(['2 factures en retard']);
    expect(titles([], [facture('en_retard', '')])).toEqual(['1 facture en retard']);
  });
});

describe('expiring quotes', () => {
  test('from today to today + 7 days, both included, for sent, created and draft quotes', () => {
    expect(titles([devis('envoye', '2026-03-22')], [])).toEqual(['1 devis bientot expire']);
    expect(titles([devis('envoye', '2026-03-22'), devis('cree', TODAY)], [])).toEqual(['2 devis bientot expirent']);
    expect(titles([devis('envoye', '2026-03-14')], [])).toEqual([]);
    expect(titles([devis('envoye', '2026-03-23')], [])).toEqual([]);
    expect(titles([devis('accepte', '2026-03-16')], [])).toEqual([]);
  });
  test('a draft expiring soon also counts as a draft', () => {
    expect(titles([devis('brouillon', '2026-03-16')], [])).toEqual(['1 devis bientot expire', '1 brouillon a finaliser']);
  });
  test('across a month end', () => {
    expect(computeAlerts([devis('envoye', '2026-04-02')], [], '2026-03-28')).toHaveLength(1);
  });
});

test('drafts of both kinds add up', () => {
  const [a] = computeAlerts([devis('brouillon', '')], [facture('brouillon', ''), facture('brouillon', '')], TODAY);
  expect(a).toMatchObject({ id: 'brouillons', count: 3, title: '3 brouillons a finaliser', detail: 'Documents prepares mais non emis.' });
});

test('reduced VAT without the mention in notes or terms', () => {
  const d = [
    devis('accepte', '', { lignes: reduced }),
    devis('accepte', '', { lignes: reduced, cgv: REDUCED_VAT_MENTION }),
  ];
  const f = [facture('payee', '', { lignes: reduced, notes: REDUCED_VAT_MENTION }), facture('payee', '', { lignes: reduced })];
  const alerts = computeAlerts(d, f, TODAY);
  expect(alerts).toEqual([
    { id: 'tva-reduite', count: 2, title: '2 documents TVA reduite a verifier', detail: 'Mention client obligatoire manquante.' },
  ]);
});

test('nothing to report gives no alert, and the order is fixed', () => {
  expect(computeAlerts([], [], TODAY)).toEqual([]);
  const ids = computeAlerts(
    [devis('brouillon', TODAY, { lignes: reduced })],
    [facture('en_retard', '')],
    TODAY,
  ).map((a) => a.id);
  expect(ids).toEqual(['factures-retard', 'devis-expiration', 'brouillons', 'tva-reduite']);
});
