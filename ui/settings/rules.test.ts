import { beforeEach, describe, expect, it } from 'vitest';
import {
  colourFromHex,
  colourWithChannel,
  cleanPrefix,
  counterFromNextNumber,
  depositRateOf,
  hexOfColour,
  LOGO_BAD_TYPE,
  LOGO_TOO_BIG,
  logoFileProblem,
  MARGIN_KEY,
  marginEntryOf,
  numberingLocked,
  numberingPatternProblem,
  numberingPreview,
  readMarginRate,
  siretProblem,
  SIRET_MESSAGE,
  workingCopyOf,
  writeMarginRate,
  currentCounterKey,
} from './rules';

describe('SIRET check', () => {
  it.each([
    ['123 456 789 00012', null],
    ['12345678900012', null],
    ['', null],
    ['123 456 789 0001', SIRET_MESSAGE],
    ['1234567890001A', SIRET_MESSAGE],
    ['123456789000123', SIRET_MESSAGE],
  ])('%j gives %j', (siret, problem) => {
    expect(siretProblem(siret)).toBe(problem);
  });
});

describe('logo file', () => {
  it.each([
    [{ size: 2_097_152, type: 'image/png' }, null],
    [{ size: 2_097_153, type: 'image/png' }, LOGO_TOO_BIG],
    [{ size: 1000, type: 'image/jpeg' }, null],
    [{ size: 1000, type: 'image/svg+xml' }, null],
    [{ size: 1000, type: 'image/webp' }, null],
    [{ size: 1000, type: 'image/gif' }, LOGO_BAD_TYPE],
    [{ size: 1000, type: '' }, LOGO_BAD_TYPE],
  ])('%j gives %j', (file, problem) => {
    expect(logoFileProblem(file)).toBe(problem);
  });
});

describe('rates', () => {
  beforeEach(() => localStorage.clear());

  it('reads 20 when the margin rate is missing or not a number, and clamps a number', () => {
    expect(readMarginRate()).toBe(20);
    localStorage.setItem(MARGIN_KEY, 'abc');
    expect(readMarginRate()).toBe(20);
    localStorage.setItem(MARGIN_KEY, '33.6');
    expect(readMarginRate()).toBe(34);
    localStorage.setItem(MARGIN_KEY, '-4');
    expect(readMarginRate()).toBe(0);
  });

  it('writes the margin rate clamped, as the integer text', () => {
    expect(writeMarginRate(marginEntryOf('90'))).toBe(80);
    expect(localStorage.getItem(MARGIN_KEY)).toBe('80');
    expect(readMarginRate()).toBe(80);
  });

  it.each([
    ['', 30],
    ['abc', 30],
    ['0', 1],
    ['150', 100],
    ['45', 45],
  ])('deposit rate %j becomes %d', (entry, rate) => {
    expect(depositRateOf(entry)).toBe(rate);
  });

  it.each([
    ['', 0],
    ['x', 0],
    ['90', 80],
    ['25', 25],
  ])('margin entry %j becomes %d', (entry, rate) => {
    expect(marginEntryOf(entry)).toBe(rate);
  });
});

describe('numbering', () => {
  const config = { prefix: 'DEV', pattern: '{PREFIX}-{YYYY}-{####}', period: 'yearly' };
  const today = new Date(2026, 4, 10);

  it('cleans the prefix', () => {
    expect(cleanPrefix('fa-c 2é')).toBe('FAC2');
    expect(cleanPrefix('abcdefghijklmno')).toBe('ABCDEFGHIJ');
  });

  it('reads the next number as the counter plus one', () => {
    expect(counterFromNextNumber('13')).toBe(12);
    expect(counterFromNextNumber('')).toBe(0);
    expect(counterFromNextNumber('0')).toBe(0);
    expect(counterFromNextNumber('x')).toBe(0);
  });

  it('previews the number the counter plus one gives today', () => {
    expect(numberingPreview(config, 12, today)).toBe('DEV-2026-0013');
    expect(numberingPreview({ prefix: 'FAC', pattern: 'FAC-{YY}{MM}-{####}', period: 'monthly' }, 0, today)).toBe('FAC-2605-0001');
  });

  it('locks with a used counter of the current period, and unlocks at the next period', () => {
    expect(currentCounterKey('devis', config, today)).toBe('devis:2026');
    expect(numberingLocked(12)).toBe(true);
    // The next year reads another counter key, which is still 0.
    expect(currentCounterKey('devis', config, new Date(2027, 0, 2))).toBe('devis:2027');
    expect(numberingLocked(0)).toBe(false);
  });
});

describe('numbering format check', () => {
  it.each([
    ['{PREFIX}{YY}{#}'],
    ['FAC-{YYYY}-{####}'],
    ['{PREFIX}-{YY}{MM}-{###}'],
    ['{Q}/{YY}-{##}'],
    ['{#}'],
  ])('accepts %s', (pattern) => {
    expect(numberingPatternProblem(pattern)).toBeNull();
  });

  it.each([
    ['', /vide/],
    ['   ', /vide/],
    ['\t', /vide/],
    ['FAC-{YYYY}', /compteur/],
    ['{PREFIX}{YY}', /compteur/],
    ['F-#', /compteur/],
    ['{PREFIX}{N}', /Variable inconnue \{N\}/],
    ['{PREFIX}{#####}', /Variable inconnue \{#####\}/],
    ['{yy}{#}', /Variable inconnue \{yy\}/],
    ['{}{#}', /Variable inconnue \{\}/],
    [`{#}${'X'.repeat(50)}`, /trop long/],
  ])('refuses %j with a message', (pattern, message) => {
    expect(numberingPatternProblem(pattern)).toMatch(message);
  });

  it('every accepted format numbers two counters apart', () => {
    const today = new Date(2026, 4, 10);
    for (const pattern of ['{PREFIX}{YY}{#}', 'FAC-{YYYY}-{####}', '{Q}/{YY}-{##}']) {
      const config = { prefix: 'F', pattern, period: 'yearly' };
      expect(numberingPreview(config, 0, today)).not.toBe(numberingPreview(config, 1, today));
      expect(numberingPreview(config, 0, today).trim()).not.toBe('');
    }
  });
});

describe('main colour', () => {
  it.each([
    ['A1B2C3', 'custom:#a1b2c3'],
    ['#A1B2C3', 'custom:#a1b2c3'],
    ['a1b2c', null],
    ['#zzzzzz', null],
  ])('hex entry %j gives %j', (entry, value) => {
    expect(colourFromHex(entry)).toBe(value);
  });

  it('clamps and rounds a component', () => {
    expect(colourWithChannel('custom:#102030', 0, '300')).toBe('custom:#ff2030');
    expect(colourWithChannel('custom:#102030', 2, '-5')).toBe('custom:#102000');
    expect(colourWithChannel('custom:#102030', 1, '15.6')).toBe('custom:#101030');
    expect(colourWithChannel('custom:#102030', 1, '')).toBeNull();
  });

  it('shows the hexadecimal colour of a palette id', () => {
    expect(hexOfColour('vert')).toBe('#16a34a');
    expect(hexOfColour('custom:#ABCDEF')).toBe('#abcdef');
  });

  it('starts the working copy from the defaults and normalises its colour', () => {
    const copy = workingCopyOf(null);
    expect(copy.taux_acompte_defaut).toBe(30);
    expect(copy.conditions_paiement_defaut).toBe('Paiement à 30 jours');
    expect(copy.couleur_principale).toBe('bleu');
    expect(workingCopyOf({ ...copy, couleur_principale: 'custom:#ABCDEF' }).couleur_principale).toBe('custom:#abcdef');
    expect(workingCopyOf({ ...copy, couleur_principale: 'violet-fonce' }).couleur_principale).toBe('bleu');
  });
});
