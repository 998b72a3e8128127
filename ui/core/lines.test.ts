import { describe, expect, it } from 'vitest';
import { displayNumber, isDraftNumber, makeDraftNumber } from './drafts';
import {
  computeDocumentTotals,
  computeLineTotals,
  documentVat,
  linesOrSummaryLine,
  nonOptionLines,
  nonOptionPricedLines,
  optionMembership,
  pricedLines,
  sumLineTotals,
  totalsIncludingOptions,
} from './lines';
import type { Devis, Ligne } from './records';
import { sharedCases, vatCases } from './testing/sharedCases';

const asLines = (lines: unknown[]) => lines as Ligne[];

describe('computeLineTotals', () => {
  it.each(sharedCases.line_totals)('$name', ({ line, total_ht, total_ttc }) => {
    expect(computeLineTotals(line)).toEqual({ total_ht, total_ttc });
  });

  it('never leaves more than two decimals, whatever the product', () => {
    for (const [q, p, t] of [
      [3, 1.115, 20],
      [7, 0.142857, 5.5],
      [-13, 2.675, 10],
      [0.333, 99.99, 20],
    ] as const) {
      const { total_ht, total_ttc } = computeLineTotals({ quantite: q, prix_unitaire_ht: p, taux_tva: t });
      expect(Math.round(total_ht * 100) / 100).toBe(total_ht);
      expect(Math.round(total_ttc * 100) / 100).toBe(total_ttc);
      expect(Math.abs(total_ht - q * p)).toBeLessThanOrEqual(0.005 + 1e-9);
    }
  });
});

describe('optionMembership and the line selections', () => {
  it.each(sharedCases.option_membership)('$name', ({ lines, options }) => {
    const membership = optionMembership(asLines(lines));
    const ids = lines.map((l) => String(l.id));
    expect(Object.keys(membership).sort()).toEqual([...ids].sort());
    expect(ids.filter((id) => membership[id])).toEqual(options);
    expect(nonOptionLines(asLines(lines)).map((l) => l.id)).toEqual(ids.filter((id) => !options.includes(id)));
  });

  it('selects priced lines with or without options', () => {
    const lines = asLines([
      { id: 's', type: 'section', est_option: true },
      { id: 'a' },
      { id: 't', type: 'texte' },
      { id: 's2', type: 'section' },
      { id: 'b', type: 'ligne' },
      { id: 'ss', type: 'sous_section' },
      { id: 'c', type: 'ligne', est_option: true },
    ]);
    expect(pricedLines(lines).map((l) => l.id)).toEqual(['a', 'b', 'c']);
    expect(nonOptionPricedLines(lines).map((l) => l.id)).toEqual(['b']);
    expect(nonOptionLines(lines).map((l) => l.id)).toEqual(['s2', 'b', 'ss']);
  });
});

describe('document totals', () => {
  it.each(sharedCases.document_totals)('$name', ({ lines, totals, totals_including_options }) => {
    expect(computeDocumentTotals(asLines(lines))).toEqual(totals);
    expect(totalsIncludingOptions(asLines(lines))).toEqual(totals_including_options);
  });

  it('uses the stored line HT as it is, missing ones counting 0, and computes VAT from it per rate', () => {
    const lines = asLines([
      { id: 'a', quantite: 1, prix_unitaire_ht: 999, taux_tva: 20, total_ht: 10, total_ttc: 12 },
      { id: 'b', quantite: 1, prix_unitaire_ht: 5 },
      { id: 'c', total_ht: 4.5 },
    ]);
    expect(sumLineTotals(lines)).toEqual({ sous_total_ht: 14.5, total_tva: 2, total_ttc: 16.5 });
  });

  it('a document built line by line adds up its printed HT; its VAT is rounded once, not line by line', () => {
    const lines = Array.from({ length: 7 }, (_, i) => {
      const line = { id: `l${i}`, quantite: 1, prix_unitaire_ht: 14.285, taux_tva: 5.5 };
      return { ...line, ...computeLineTotals(line) };
    });
    const totals = computeDocumentTotals(asLines(lines));
    const printedHt = lines.reduce((s, l) => s + Math.round(l.total_ht * 100), 0);
    const printedTtc = lines.reduce((s, l) => s + Math.round(l.total_ttc * 100), 0);
    expect(Math.round(totals.sous_total_ht * 100)).toBe(printedHt);
    // 7 x 14.29 = 100.03 at 5.5 %: 5.50 once, where seven rounded lines say 5.53.
    expect(totals.total_tva).toBe(5.5);
    expect(printedTtc).toBe(10556);
    expect(totals.total_ttc).toBe(Math.round((totals.sous_total_ht + totals.total_tva) * 100) / 100);
  });
});

describe('linesOrSummaryLine', () => {
  it.each(sharedCases.summary_line)('$name', ({ document, lines }) => {
    expect(linesOrSummaryLine(document as unknown as Devis)).toEqual(lines);
  });
});

describe('draft numbers', () => {
  it.each(sharedCases.draft_numbers.is_draft)('isDraftNumber($numero) is $draft', ({ numero, draft }) => {
    expect(isDraftNumber(numero)).toBe(draft);
  });

  it.each(sharedCases.draft_numbers.display)('displayNumber($numero) shows $shown', ({ numero, shown }) => {
    expect(displayNumber(numero)).toBe(shown);
  });

  it('makes distinct draft numbers of the expected form, which read as drafts', () => {
    const made = Array.from({ length: 200 }, () => makeDraftNumber());
    for (const n of made) {
      expect(n).toMatch(new RegExp(sharedCases.draft_numbers.made_pattern));
      expect(isDraftNumber(n)).toBe(true);
    }
    expect(new Set(made).size).toBe(made.length);
    const stamp = made[0]!.split('-')[1]!;
    expect(Math.abs(parseInt(stamp, 36) - Date.now())).toBeLessThan(60_000);
  });

  it('takes another prefix', () => {
    expect(makeDraftNumber('ESSAI')).toMatch(/^ESSAI-[0-9A-Z]+-[0-9A-Z]{5}$/);
  });
});

describe('VAT per rate', () => {
  it.each(vatCases)('$name', ({ lines, totals, vat }) => {
    expect(computeDocumentTotals(lines)).toEqual(totals);
    expect(documentVat(lines)).toEqual(vat);
  });

  it('the breakdown adds up to the document totals', () => {
    for (const { lines, totals } of vatCases) {
      const vat = documentVat(lines);
      const cents = (xs: number[]) => xs.reduce((s, x) => s + Math.round(x * 100), 0);
      expect(cents(vat.map((v) => v.tva))).toBe(Math.round(totals.total_tva * 100));
      expect(cents(vat.map((v) => v.base_ht))).toBe(Math.round(totals.sous_total_ht * 100));
    }
  });
});
