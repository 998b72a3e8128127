import { describe, expect, it } from 'vitest';
import type { Ligne } from './records';
import {
  appendReducedVatMention,
  hasReducedVatMention,
  REDUCED_VAT_MENTION,
  reducedVatCompliance,
  reducedVatRates,
} from './vat';

const lines = (...specs: Partial<Ligne>[]) => specs.map((s, i) => ({ id: `l${i}`, ...s }) as Ligne);

describe('reducedVatRates', () => {
  it.each([
    ['none', lines({ taux_tva: 20 }, { taux_tva: 0 }), []],
    ['ascending and distinct', lines({ taux_tva: 10 }, { taux_tva: 5.5 }, { taux_tva: 10 }), [5.5, 10]],
    ['options count', lines({ taux_tva: 10, est_option: true }), [10]],
    ['text entries do not', lines({ type: 'texte', taux_tva: 5.5 }, { type: 'section', taux_tva: 10 }), []],
    ['rates given as text', lines({ taux_tva: '5.5' as unknown as number }), [5.5]],
  ])('%s', (_, given, rates) => {
    expect(reducedVatRates(given)).toEqual(rates);
  });
});

describe('hasReducedVatMention', () => {
  it.each([
    ['the mention itself', REDUCED_VAT_MENTION, true],
    ['without accents and in capitals', "TVA A TAUX REDUIT : LOCAUX A USAGE D'HABITATION ACHEVES DEPUIS PLUS DE DEUX ANS", true],
    ['with a typographic apostrophe', 'TVA à taux réduit, locaux à usage d’habitation de plus de deux ans', true],
    ['with "usage d habitation"', 'tva a taux reduit ; usage d habitation ; plus  de\ndeux ans', true],
    ['the mention and "non applicable"', `${REDUCED_VAT_MENTION} TVA non applicable.`, false],
    ['the mention and "inéligible"', `${REDUCED_VAT_MENTION} Travaux inéligibles ou inéligible.`, false],
    ['the mention and "sans taux réduit"', `${REDUCED_VAT_MENTION} Sans taux réduit.`, false],
    ['a missing part (two years)', "TVA à taux réduit, locaux à usage d'habitation", false],
    ['empty', '', false],
    ['null', null, false],
  ])('%s', (_, text, expected) => {
    expect(hasReducedVatMention(text)).toBe(expected);
  });
});

describe('reducedVatCompliance', () => {
  it('names 5.5 before 10 and asks for the mention when absent', () => {
    const c = reducedVatCompliance(lines({ taux_tva: 10 }, { taux_tva: 5.5 }), 'Notes sans rien');
    expect(c).toEqual({
      rates: [5.5, 10],
      requiresHousingMention: true,
      mentionPresent: false,
      mention: REDUCED_VAT_MENTION,
      alerts: [
        "TVA réduite 5.5% / 10% détectée : le client doit certifier les conditions d'application sur le devis ou la facture.",
        'Mention TVA réduite absente des notes/CGV du document.',
      ],
    });
  });

  it('only reminds the certification when the mention is there', () => {
    const c = reducedVatCompliance(lines({ taux_tva: 10 }), `Conditions.\n${REDUCED_VAT_MENTION}`);
    expect(c.mentionPresent).toBe(true);
    expect(c.alerts).toEqual([
      "TVA réduite 10% détectée : le client doit certifier les conditions d'application sur le devis ou la facture.",
    ]);
  });

  it('has nothing to say without a reduced rate', () => {
    const c = reducedVatCompliance(lines({ taux_tva: 20 }), '');
    expect(c).toMatchObject({ rates: [], requiresHousingMention: false, mentionPresent: false, alerts: [] });
  });
});

describe('appendReducedVatMention', () => {
  it.each([
    ['blank text', '  ', REDUCED_VAT_MENTION],
    ['null', null, REDUCED_VAT_MENTION],
    ['text without it', '  Paiement a 30 jours.  ', `Paiement a 30 jours.\n\n${REDUCED_VAT_MENTION}`],
    ['text with it', `  Notes.\n${REDUCED_VAT_MENTION}`, `  Notes.\n${REDUCED_VAT_MENTION}`],
  ])('%s', (_, text, expected) => {
    expect(appendReducedVatMention(text)).toBe(expected);
  });

  it('gives a text that holds the mention', () => {
    expect(hasReducedVatMention(appendReducedVatMention('CGV'))).toBe(true);
  });
});
