import fc from 'fast-check';
import { expect, it } from 'vitest';
import { computeDocumentTotals, documentVat, nonOptionPricedLines, optionMembership, totalsIncludingOptions, type Ligne } from '../../core';
import { summarizeLines } from './lineSummary';

// Documents of every shape: sections and sub-sections optional or not, options, deductions,
// free texts, several rates, awkward cents and negative amounts.
const entry = fc.record({
  type: fc.constantFrom('section', 'sous_section', 'ligne', 'ligne', 'ligne', 'texte', undefined),
  est_option: fc.boolean(),
  est_deduction: fc.boolean(),
  quantite: fc.constantFrom(0, 1, 2.5, 3, -1, 1.005),
  prix_unitaire_ht: fc.constantFrom(0, 10, 99.99, 0.125, 1234.565, -40),
  taux_tva: fc.constantFrom(0, 5.5, 10, 20),
  total_ht: fc.constantFrom(0, 10.01, 2.675, 1234.565, -40, 0.005),
  total_ttc: fc.constantFrom(0, 12.01, 3.21, 1481.48, -48),
});

it('gives the same figures as the document arithmetic, for any list', () => {
  fc.assert(
    fc.property(fc.array(entry, { maxLength: 40 }), (drafts) => {
      const lignes = drafts.map((d, i) => ({ id: `e${i}`, description: '', unite: '', ...d }) as Ligne);
      const s = summarizeLines(lignes);
      const totals = computeDocumentTotals(lignes);
      const withOptions = totalsIncludingOptions(lignes);
      expect(s.totals).toEqual(totals);
      expect(s.withOptions).toEqual(withOptions);
      expect(s.optionsHt).toBe(Math.max(0, withOptions.sous_total_ht - totals.sous_total_ht));
      expect(s.rates).toEqual(documentVat(lignes));
      expect(s.membership).toEqual(optionMembership(lignes));
      expect(s.hasCountedLine).toBe(nonOptionPricedLines(lignes).length > 0);
    }),
    { numRuns: 300 },
  );
});

it('leaves an optional section out of the totals and counts it in the options', () => {
  const line = (id: string, total_ht: number, extra: Partial<Ligne> = {}): Ligne =>
    ({ id, type: 'ligne', description: id, quantite: 1, unite: 'u', prix_unitaire_ht: total_ht, taux_tva: 20, total_ht, total_ttc: total_ht * 1.2, ...extra }) as Ligne;
  const s = summarizeLines([
    line('a', 100),
    { id: 'S', type: 'section', description: 'Option', est_option: true, quantite: 1, unite: '', prix_unitaire_ht: 0, taux_tva: 20, total_ht: 0, total_ttc: 0 },
    line('b', 50),
    line('c', 0.1, { taux_tva: 5.5 }),
  ]);
  expect(s.totals).toEqual({ sous_total_ht: 100, total_tva: 20, total_ttc: 120 });
  expect(s.optionsHt).toBeCloseTo(50.1, 9);
  expect(s.membership).toEqual({ a: false, S: true, b: true, c: true });
  expect(s.rates).toEqual([{ taux: 20, base_ht: 100, tva: 20 }]);
});
