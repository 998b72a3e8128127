import { describe, expect, it } from 'vitest';
import { clamp, formatDecimal, isDecimalDraft, keepDecimalCharacters, parseDecimal } from './decimal';

describe('parseDecimal', () => {
  it.each([
    ['5,5', 5.5],
    [' 12.25 ', 12.25],
    ['-2', -2],
    ['0,', 0],
    [',5', 0.5],
    ['', null],
    ['   ', null],
    ['.', null],
    ['-', null],
    [',', null],
    ['abc', null],
    ['1,2,3', null],
    [null, null],
  ])('%j reads as %j', (text, expected) => {
    expect(parseDecimal(text)).toBe(expected);
  });
});

describe('number texts', () => {
  it('writes a comma and nothing for what is not a number', () => {
    expect([formatDecimal(5.5), formatDecimal(-2), formatDecimal(NaN), formatDecimal(undefined)]).toEqual(['5,5', '-2', '', '']);
  });
  it('the invoice form keeps digits, comma, point and minus only', () => {
    expect(keepDecimalCharacters('1a2,5 €-')).toBe('12,5-');
  });
  it.each([
    ['', true],
    ['-', true],
    ['-12,', true],
    ['12.5', true],
    ['1,2,3', false],
    ['1-', false],
    ['a', false],
    ['--1', false],
  ])('the quote form accepts %j: %s', (text, ok) => {
    expect(isDecimalDraft(text)).toBe(ok);
  });
  it('clamps to the given bounds only', () => {
    expect([clamp(-3, 0), clamp(7, 0, 5), clamp(-3)]).toEqual([0, 5, -3]);
  });
});
