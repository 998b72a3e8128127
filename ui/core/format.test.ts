import { describe, expect, it } from 'vitest';
import { formatDate, formatEuro } from './format';

const NNBSP = '\u202f';
const NBSP = '\u00a0';

describe('formatEuro', () => {
  it.each([
    [1234.5, `1${NNBSP}234,50${NBSP}€`],
    [0, `0,00${NBSP}€`],
    [-89.99, `-89,99${NBSP}€`],
    [1234567.891, `1${NNBSP}234${NNBSP}567,89${NBSP}€`],
    [1.005, `1,01${NBSP}€`],
    [-0.001, `0,00${NBSP}€`],
    [Number.NaN, `0,00${NBSP}€`],
    [Number.POSITIVE_INFINITY, `0,00${NBSP}€`],
    ['12', `0,00${NBSP}€`],
    [undefined, `0,00${NBSP}€`],
  ])('%s → %j', (amount, text) => {
    expect(formatEuro(amount)).toBe(text);
  });
});

describe('formatDate', () => {
  it.each([
    ['2026-03-07', '07/03/2026'],
    ['2024-02-29', '29/02/2024'],
    ['2026-13-01', '—'],
    ['2025-02-29', '—'],
    ['2026-04-31', '—'],
    ['', '—'],
    [null, '—'],
    [undefined, '—'],
    ['pas une date', '—'],
    // Noon UTC is the same day in every time zone from UTC-11 to UTC+11.
    ['2026-12-31T12:00:00.000Z', '31/12/2026'],
    ['2026-02-30T12:00:00Z', '—'],
  ])('%j → %j', (value, text) => {
    expect(formatDate(value)).toBe(text);
  });

  it('reads a calendar date without shifting it through a time zone', () => {
    expect(formatDate('2026-01-01')).toBe('01/01/2026');
  });
});
