import { describe, expect, it } from 'vitest';
import { computeDocumentTotals, computeLineTotals, formatEuro, type Devis, type Facture, type Ligne } from '../../core';
import { factureFigures, factureToSave, initialFactureValues, type FactureFormValues } from './factureFormRules';
import { depositLines, finalLines, invoicingChoices, quoteInvoicing } from './quoteInvoicing';
import { clampRetenueRate, retenueAmount, roundHalfUp } from './retenue';
import { applyGlobal, buildSituation, clampCurrent, currentFromCumulative } from './situation';

function priced(id: string, over: Partial<Ligne> = {}): Ligne {
  const l = { id, type: 'ligne', description: `Poste ${id}`, quantite: 1, unite: 'u', prix_unitaire_ht: 100, taux_tva: 20, ...over } as Ligne;
  return { ...l, ...computeLineTotals(l) };
}

function quote(lignes: Ligne[], over: Partial<Devis> = {}): Devis {
  return {
    id: 'q1',
    numero: 'DEV-26-0001',
    client_id: 'c1',
    chantier_id: null,
    titre: 'Renovation',
    lignes,
    ...computeDocumentTotals(lignes),
    statut: 'accepte',
    date_emission: '2026-03-01',
    date_validite: '2026-04-01',
    conditions_paiement: null,
    notes: null,
    cgv: null,
    acomptes: [],
    emetteur_snapshot: null,
    created_at: '',
    updated_at: '',
    ...over,
  };
}

let seq = 0;
function invoice(over: Partial<Facture>): Facture {
  seq += 1;
  return { id: `f${seq}`, devis_id: 'q1', statut: 'emise', lignes: [], sous_total_ht: 0, total_tva: 0, total_ttc: 0, sous_type: null, ...over } as Facture;
}

function formValues(lignes: Ligne[], over: Partial<FactureFormValues> = {}): FactureFormValues {
  return { ...initialFactureValues(null, null, null, '2026-05-04'), clientId: 'c1', titre: 'Travaux', lignes, ...over };
}

const saveContext = { existing: null, source: null, shownIssueDate: '2026-05-04', today: '2026-05-06', blocking: [] };

// 10,000.00 € HT, 12,000.00 € TTC over two lines at 20 %.
const BIG = [priced('a', { prix_unitaire_ht: 6000 }), priced('b', { prix_unitaire_ht: 4000 })];

describe('rounding and retention', () => {
  it.each([
    [0.005, 0.01],
    [-0.005, 0],
    [1.005, 1.01],
    [-1.015, -1.01],
    [600, 600],
  ])('roundHalfUp(%s) = %s', (x, expected) => expect(roundHalfUp(x)).toBe(expected));

  it('holds 5 % of 12,000.00 € back: 600.00 €, net 11,400.00 €, stored total unchanged', () => {
    const values = formValues(BIG, { retenueOn: true, retenueTaux: 5 });
    const figures = factureFigures(values);
    expect(figures).toMatchObject({ total_ttc: 12000, retenue: 600, net: 11400 });
    const saved = factureToSave(values, saveContext);
    expect(saved.total_ttc).toBe(12000);
    const line = saved.lignes?.at(-1);
    expect(line).toMatchObject({
      id: 'retenue-garantie',
      description: 'Retenue de garantie 5%',
      total_ttc: 0,
      est_retenue_garantie: true,
      retenue_garantie_taux: 5,
      retenue_garantie_montant: 600,
    });
  });

  it('holds a typed rate of 7 at 5 and reads an off box as nothing held', () => {
    expect(clampRetenueRate(7)).toBe(5);
    expect(retenueAmount(12000, true, 7)).toBe(600);
    expect(retenueAmount(12000, false, 5)).toBe(0);
  });

  it('reopens a draft saved with 2.5 % ticked, without the retention line among the lines', () => {
    const saved = factureToSave(formValues(BIG, { retenueOn: true, retenueTaux: 2.5 }), { ...saveContext, statut: 'brouillon' });
    const reopened = initialFactureValues({ ...saved, statut: 'brouillon' } as Facture, null, null, '2026-05-05');
    expect(reopened.retenueOn).toBe(true);
    expect(reopened.retenueTaux).toBe(2.5);
    expect(reopened.lignes.map((l) => l.id)).toEqual(['a', 'b']);
    expect(factureToSave(reopened, saveContext).lignes?.filter((l) => l.est_retenue_garantie)).toHaveLength(1);
  });

  it('does not add the 0 % mention for a retention on lines at 20 %', () => {
    const saved = factureToSave(formValues(BIG, { retenueOn: true, notes: 'Merci' }), saveContext);
    expect(saved.notes).toBe('Merci');
    const zero = factureToSave(formValues([priced('z', { taux_tva: 0 })], { notes: '' }), saveContext);
    expect(zero.notes).toBe('TVA non applicable, article 293 B du CGI.');
  });

  it('lowers the net to pay only by deposits received', () => {
    const lines = [priced('x', { prix_unitaire_ht: 1000, taux_tva: 0 })];
    const deposit = { id: 'd', label: 'Acompte', pourcentage: 30, montant_ttc: 300 };
    expect(factureFigures(formValues(lines, { acomptes: [{ ...deposit, statut: 'recu' }] })).net).toBe(700);
    expect(factureFigures(formValues(lines, { acomptes: [{ ...deposit, statut: 'en_attente' }] })).net).toBe(1000);
  });
});

describe('deposit and final invoices', () => {
  it('bills 30 % of 10,000.00 € HT / 12,000.00 € TTC as 3,000.00 € HT and 3,600.00 € TTC', () => {
    const [line, ...others] = depositLines(quote(BIG), 30);
    expect(others).toEqual([]);
    expect(line).toMatchObject({ prix_unitaire_ht: 3000, total_ht: 3000, total_ttc: 3600, taux_tva: 20, quantite: 1, unite: 'forfait' });
    expect(line!.description).toBe('Acompte de 30% sur devis DEV-26-0001 - Renovation');
  });

  it('bills a deposit at the rates of the quote, never at the rate of a section', () => {
    const section = { id: 's', type: 'section', description: 'Lot 1', quantite: 1, unite: 'u', prix_unitaire_ht: 0, taux_tva: 20, total_ht: 0, total_ttc: 0 } as Ligne;
    const tenPercent = quote([section, priced('a', { prix_unitaire_ht: 10000, taux_tva: 10 })]);
    expect(depositLines(tenPercent, 30).map((l) => [l.taux_tva, l.total_ht, l.total_ttc])).toEqual([[10, 3000, 3300]]);

    const mixed = quote([priced('a', { prix_unitaire_ht: 1000.1, taux_tva: 5.5 }), priced('b', { prix_unitaire_ht: 333.33, taux_tva: 20 })]);
    const lines = depositLines(mixed, 30);
    expect(lines.map((l) => [l.taux_tva, l.total_ht])).toEqual([[5.5, 300.03], [20, 100]]);
    expect(lines[0]!.description).toBe('Acompte de 30% sur devis DEV-26-0001 - Renovation - TVA 5.5%');
    expect(computeDocumentTotals(lines)).toEqual({ sous_total_ht: 400.03, total_tva: 36.5, total_ttc: 436.53 });
  });

  it('brings deposit, progress and final invoices exactly to the quote, VAT per rate included', () => {
    const devis = quote([
      priced('a', { prix_unitaire_ht: 1000.1, taux_tva: 5.5 }),
      priced('b', { prix_unitaire_ht: 333.33, taux_tva: 20 }),
      priced('c', { quantite: 3, prix_unitaire_ht: 0.35, taux_tva: 10 }),
    ]);
    const asInvoice = (lignes: Ligne[], sous_type: Facture['sous_type']) => invoice({ sous_type, lignes, ...computeDocumentTotals(lignes) });
    const deposit = asInvoice(depositLines(devis, 30), 'acompte');
    let state = quoteInvoicing(devis, [deposit]);
    const s1 = buildSituation(devis, state.previous, applyGlobal(devis, state.previous, {}, 33, 'actuel'), { on: false, rate: 5 }, state.issued);
    const sit1 = asInvoice(s1.lignes, 'situation');
    state = quoteInvoicing(devis, [deposit, sit1]);
    const s2 = buildSituation(devis, state.previous, applyGlobal(devis, state.previous, {}, 100, 'cumule'), { on: false, rate: 5 }, state.issued);
    const sit2 = asInvoice(s2.lignes, 'situation');
    const cents = (fs: Facture[], k: 'sous_total_ht' | 'total_ttc') => fs.reduce((t, f) => t + Math.round(f[k] * 100), 0);
    // Progress to 100 % takes the whole deposit back: nothing billed beyond the quote.
    expect(cents([deposit, sit1, sit2], 'sous_total_ht')).toBe(Math.round(devis.sous_total_ht * 100));

    state = quoteInvoicing(devis, [deposit, sit1]);
    const fin = asInvoice(finalLines(devis, state.issued), 'finale');
    expect(cents([deposit, sit1, fin], 'sous_total_ht')).toBe(Math.round(devis.sous_total_ht * 100));
    expect(cents([deposit, sit1, fin], 'total_ttc')).toBe(Math.round(devis.total_ttc * 100));
  });

  it('deducts a 3,600.00 € TTC deposit from the final invoice', () => {
    const devis = quote(BIG);
    const deposit = invoice({ sous_type: 'acompte', sous_total_ht: 3000, total_tva: 600, total_ttc: 3600 });
    const lines = finalLines(devis, [deposit]);
    expect(lines.slice(0, 2)).toEqual(BIG);
    expect(lines[2]).toMatchObject({
      description: 'Déduction des acomptes/situations déjà facturés (1 facture)',
      prix_unitaire_ht: -3000,
      taux_tva: 20,
      total_ht: -3000,
      total_ttc: -3600,
      est_deduction: true,
    });
    expect(computeDocumentTotals(lines)).toEqual({ sous_total_ht: 7000, total_tva: 1400, total_ttc: 8400 });
  });

  it('takes the first entry rate for a final invoice with nothing invoiced', () => {
    expect(finalLines(quote(BIG), [])).toEqual(BIG);
  });
});

describe('progress invoices', () => {
  it('bills 40 % "Actuel", then a cumulative 70 % bills 30 % more', () => {
    const devis = quote(BIG);
    const first = buildSituation(devis, {}, applyGlobal(devis, {}, {}, 40, 'actuel'), { on: false, rate: 5 });
    expect(first.totals.ht).toBe(4000);
    expect(first.lignes.map((l) => [l.source_ligne_id, l.avt_actuel, l.avt_cumul, l.total_ht])).toEqual([
      ['a', 40, 40, 2400],
      ['b', 40, 40, 1600],
    ]);
    const issued = [invoice({ sous_type: 'situation', lignes: first.lignes, sous_total_ht: 4000, total_ttc: 4800 })];
    const state = quoteInvoicing(devis, issued);
    expect(state.nextSituation).toBe(2);
    expect(state.previous).toEqual({ a: 40, b: 40 });
    const second = buildSituation(devis, state.previous, applyGlobal(devis, state.previous, {}, 70, 'cumule'), { on: true, rate: 5 });
    expect(second.totals).toMatchObject({ ht: 3000, ttc: 3600, retenue: 180 });
    expect(second.lignes.at(-1)).toMatchObject({ description: 'Retenue de garantie 5%', retenue_garantie_montant: 180 });
  });

  it('bills successive shares of a line that add up to the line, never a cent more', () => {
    const devis = quote([priced('a', { prix_unitaire_ht: 10.01 })]);
    const first = buildSituation(devis, {}, { a: 50 }, { on: false, rate: 5 });
    const second = buildSituation(devis, { a: 50 }, { a: 50 }, { on: false, rate: 5 });
    expect([first.totals.ht, second.totals.ht]).toEqual([5.01, 5]);
  });

  it('deducts after a quote that ends with an optional section', () => {
    const devis = quote([
      priced('a', { prix_unitaire_ht: 100 }),
      { id: 's', type: 'section', description: 'Options', est_option: true, quantite: 1, unite: 'u', prix_unitaire_ht: 0, taux_tva: 20, total_ht: 0, total_ttc: 0 } as Ligne,
      priced('b', { prix_unitaire_ht: 50 }),
    ]);
    const depositLignes = depositLines(devis, 30);
    const deposit = invoice({ sous_type: 'acompte', lignes: depositLignes, ...computeDocumentTotals(depositLignes) });
    expect(computeDocumentTotals(finalLines(devis, [deposit]))).toEqual({ sous_total_ht: 70, total_tva: 14, total_ttc: 84 });
    const half = buildSituation(devis, {}, applyGlobal(devis, {}, {}, 50, 'actuel'), { on: false, rate: 5 }, [deposit]);
    expect(half.totals).toMatchObject({ ht: 35, ttc: 42 });
  });

  it('limits current progress to what is left, and reads a cumulative value back', () => {
    expect(clampCurrent(30, 100)).toBe(0);
    expect(clampCurrent(80, 40)).toBe(60);
    expect(clampCurrent('abc', 0)).toBe(0);
    expect(currentFromCumulative(30, 40)).toBe(0);
    expect(currentFromCumulative(70, 40)).toBe(30);
  });

  it('bills nothing at 0 % everywhere', () => {
    expect(buildSituation(quote(BIG), {}, {}, { on: true, rate: 5 }).totals).toMatchObject({ ttc: 0, retenue: 0 });
  });

  it('never bills option lines', () => {
    const devis = quote([...BIG, priced('o', { est_option: true })]);
    const built = buildSituation(devis, {}, applyGlobal(devis, {}, {}, 100, 'actuel'), { on: false, rate: 5 });
    expect(built.totals.ht).toBe(10000);
    expect(built.lignes.find((l) => l.id === 'o')).toMatchObject({ total_ht: 0, total_ttc: 0 });
  });
});

describe('invoicing choices', () => {
  const choicesOf = (devis: Devis, factures: Facture[]) => invoicingChoices(devis, quoteInvoicing(devis, factures), formatEuro);

  it('offers the deposit only before any issued invoice; a draft does not count', () => {
    const devis = quote(BIG);
    expect(choicesOf(devis, [invoice({ statut: 'brouillon', sous_type: 'acompte', sous_total_ht: 3000, total_ttc: 3600 })]).acompte).toBe(true);
    const after = choicesOf(devis, [invoice({ sous_type: 'acompte', sous_total_ht: 3000, total_ttc: 3600 })]);
    expect(after.acompte).toBe(false);
    expect(after.finale.text).toBe(`Solde de ${formatEuro(8400)} a facturer, deductions incluses.`);
  });

  it('closes the progress invoice once every line is at 100 %, but never with an option line', () => {
    const done = (lignes: Ligne[]) => invoice({ sous_type: 'situation', lignes, sous_total_ht: 1, total_ttc: 1 });
    const full = BIG.map((l) => ({ ...l, id: `s-${l.id}`, source_ligne_id: l.id, avt_cumul: 100 }));
    expect(choicesOf(quote(BIG), [done(full)]).situation).toEqual({ available: false, text: 'Toutes les lignes sont deja avancees a 100%.' });
    const withOption = quote([...BIG, priced('o', { est_option: true })]);
    expect(choicesOf(withOption, [done(full)]).situation.available).toBe(true);
  });

  it('closes the final invoice at a remaining 0.01 € HT, and after a final invoice', () => {
    const devis = quote(BIG);
    const nearly = choicesOf(devis, [invoice({ sous_type: 'situation', sous_total_ht: 9999.99, total_ttc: 11999.99 })]);
    expect(nearly.finale).toEqual({ available: false, text: 'Aucun solde restant a facturer.' });
    const open = choicesOf(devis, [invoice({ sous_type: 'situation', sous_total_ht: 9999.98, total_ttc: 11999.98 })]);
    expect(open.finale.available).toBe(true);
    const closed = choicesOf(devis, [invoice({ sous_type: 'finale', sous_total_ht: 10000, total_ttc: 12000 })]);
    expect(closed.finale.text).toBe('La facture finale a deja ete generee pour ce devis.');
    expect(closed.situation.text).toBe('Une facture finale existe deja pour ce devis.');
  });
});
