import { describe, expect, it } from 'vitest';
import type { Ligne } from '../../core';
import { appendArticle293BMention, hasZeroRatePricedLine, reducedRatesLabel } from './mentions';
import { menuPlacement } from './menuPlacement';

const MENTION = 'TVA non applicable, article 293 B du CGI.';

describe('the 0% mention', () => {
  it.each([
    ['', MENTION],
    ['Merci', `Merci\n${MENTION}`],
    ['Deja : TVA NON APPLICABLE, ARTICLE 293 B DU CGI', 'Deja : TVA NON APPLICABLE, ARTICLE 293 B DU CGI'],
    ['voir Article 293 b', 'voir Article 293 b'],
  ])('notes %j', (notes, expected) => {
    expect(appendArticle293BMention(notes)).toBe(expected);
  });

  const line = (extra: Partial<Ligne>): Ligne => ({ id: 'l', description: '', quantite: 1, unite: 'u', prix_unitaire_ht: 1, taux_tva: 20, total_ht: 1, total_ttc: 1.2, ...extra });
  it('is due for a priced line at 0%, options included, the retention line and titles not', () => {
    expect(hasZeroRatePricedLine([line({}), line({ taux_tva: 0, est_option: true })])).toBe(true);
    expect(hasZeroRatePricedLine([line({}), line({ id: 'retenue-garantie', taux_tva: 0, est_retenue_garantie: true })])).toBe(false);
    expect(hasZeroRatePricedLine([line({}), line({ type: 'section', taux_tva: 0 })])).toBe(false);
  });
});

it('reduced rates are named with a decimal point', () => {
  expect(reducedRatesLabel([5.5, 10])).toBe('5.5% / 10%');
});

describe('row menu placement', () => {
  const viewport = { width: 1200, height: 800 };
  it('goes under its button when 320 pixels remain, right edges aligned', () => {
    expect(menuPlacement({ top: 100, bottom: 130, right: 1000 }, 300, viewport)).toEqual({ top: 134, right: 200 });
    expect(menuPlacement({ top: 450, bottom: 480, right: 1000 }, 300, viewport).top).toBe(484);
  });
  it('goes above it otherwise, never closer than 8 pixels to the top', () => {
    expect(menuPlacement({ top: 500, bottom: 530, right: 1000 }, 300, viewport).top).toBe(196);
    expect(menuPlacement({ top: 200, bottom: 230, right: 1000 }, 300, { width: 1200, height: 500 }).top).toBe(8);
  });
});
