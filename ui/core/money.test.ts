import { describe, expect, it } from 'vitest';
import { num, roundCents, roundTo, toCents } from './money';

describe('toCents', () => {
  it.each([
    [1.005, 101],
    [-1.005, -101],
    [2.675, 268],
    [1.115, 112],
    [0.125, 13],
    [-0.125, -13],
    [0.1 + 0.2, 30],
    [1234567.895, 123456790],
    [0.004999, 0],
    [-0.005, -1],
    [0, 0],
    ['12.345', 1235],
    ['abc', 0],
    [null, 0],
    [Number.NaN, 0],
    [Number.POSITIVE_INFINITY, 0],
  ])('%s → %s cents', (amount, cents) => {
    expect(toCents(amount)).toBe(cents);
  });

  it('never gives -0', () => {
    expect(Object.is(roundCents(-0.001), 0)).toBe(true);
  });
});

describe('roundTo and num', () => {
  it.each([
    [6.666666, 2, 6.67],
    [5.5, 2, 5.5],
    [1.005, 2, 1.01],
    [-2.345, 2, -2.35],
    [2.5, 0, 3],
    [-2.5, 0, -3],
  ])('roundTo(%s, %s) = %s', (v, d, r) => expect(roundTo(v, d)).toBe(r));

  it.each([
    ['3', 3],
    [' 2.5 ', 2.5],
    ['', 0],
    ['1,5', 0],
    [undefined, 0],
    [{}, 0],
  ])('num(%j) = %s', (v, r) => expect(num(v)).toBe(r));
});
