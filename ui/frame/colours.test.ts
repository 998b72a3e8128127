import { beforeEach, describe, expect, test } from 'vitest';
import { MAIN_COLOUR_KEY, PALETTES, applyMainColour, mix, normalizeMainColour, paletteOf, rgbTriplet } from './colours';

beforeEach(() => localStorage.clear());

describe('normalizeMainColour', () => {
  test.each([
    ['custom:ABCDEF', 'custom:#abcdef'],
    ['custom:#ABCDEF', 'custom:#abcdef'],
    ['custom:  #a1B2c3 ', 'custom:#a1b2c3'],
    ['vert', 'vert'],
    ['graphite', 'graphite'],
    ['#16a34a', 'bleu'],
    ['custom:#12345', 'bleu'],
    ['custom:#1234567', 'bleu'],
    ['custom:ghijkl', 'bleu'],
    ['Vert', 'bleu'],
    ['', 'bleu'],
    [null, 'bleu'],
  ])('%j gives %s', (value, expected) => {
    expect(normalizeMainColour(value)).toBe(expected);
  });

  test('without a value it reads the stored one', () => {
    expect(normalizeMainColour()).toBe('bleu');
    localStorage.setItem(MAIN_COLOUR_KEY, 'custom:00FF00');
    expect(normalizeMainColour()).toBe('custom:#00ff00');
  });
});

describe('palettes', () => {
  test('31 palettes with distinct ids, ten shades each, the main one at 500', () => {
    expect(PALETTES).toHaveLength(31);
    expect(new Set(PALETTES.map((p) => p.id)).size).toBe(31);
    for (const p of PALETTES) {
      expect(Object.values(p.shades).every((h) => /^#[0-9a-f]{6}$/.test(h))).toBe(true);
    }
    expect(paletteOf('bleu').shades['500']).toBe('#2563eb');
    expect(paletteOf('emeraude').nom).toBe('Émeraude');
    expect(paletteOf('graphite').shades['900']).toBe('#080d17');
  });

  test('the custom colour #000000 mixes to #ebebeb at 50 and stays #000000 at 900', () => {
    const p = paletteOf('custom:#000000');
    expect(p.nom).toBe('Personnalisee');
    expect(p.shades['50']).toBe('#ebebeb');
    expect(p.shades['500']).toBe('#000000');
    expect(p.shades['900']).toBe('#000000');
  });

  test('custom shades mix towards white and black', () => {
    const p = paletteOf('custom:#ffffff');
    expect(p.shades['50']).toBe('#ffffff');
    // 255 × (1 − 0.58) = 107.1 → 107
    expect(p.shades['900']).toBe('#6b6b6b');
    expect(paletteOf('custom:#2563eb').shades['300']).toBe(mix('#2563eb', '#ffffff', 0.5));
    expect(mix('#2563eb', '#ffffff', 0.5)).toBe('#92b1f5');
  });

  test('an unknown value falls back to the default custom colour', () => {
    expect(paletteOf('nimporte').shades['500']).toBe('#2563eb');
    expect(paletteOf(null).shades['500']).toBe('#2563eb');
  });

  test('rgb components', () => {
    expect(rgbTriplet('#2563eb')).toBe('37 99 235');
  });
});

test('applyMainColour stores the normalised value', () => {
  expect(applyMainColour('custom:ABCDEF')).toBe('custom:#abcdef');
  expect(localStorage.getItem(MAIN_COLOUR_KEY)).toBe('custom:#abcdef');
  expect(applyMainColour('n importe quoi')).toBe('bleu');
  expect(localStorage.getItem(MAIN_COLOUR_KEY)).toBe('bleu');
});
