// Amounts are euros held as numbers; every total is settled in whole cents so
// that printed lines add up to printed totals.

/** A value read as a number; anything that is not a finite number is 0. */
export function num(value: unknown): number {
  let n: number;
  try {
    n = typeof value === 'number' ? value : Number(value);
  } catch {
    return 0;
  }
  return Number.isFinite(n) ? n : 0;
}

/**
 * Whole cents of an amount, halves away from zero. The product by 100 is read
 * back at 15 significant digits first, so that 1.005 (stored as 1.00499999…)
 * counts as the decimal number it was written as.
 */
export function toCents(amount: unknown): number {
  const x = num(amount);
  const raw = Math.abs(x) * 100;
  // Most amounts already are whole cents up to binary dust: no need to read them back.
  const near = Math.round(raw);
  if (Math.abs(raw - near) < 1e-6) return x < 0 ? -near : near;
  const scaled = Number(raw.toPrecision(15));
  const cents = Math.round(scaled);
  return x < 0 ? -cents : cents;
}

export function fromCents(cents: number): number {
  // "+ 0" turns -0 into 0.
  return cents / 100 + 0;
}

/** An amount rounded to the cent, halves away from zero. */
export function roundCents(amount: unknown): number {
  return fromCents(toCents(amount));
}

/** Rounds to a number of decimals, halves away from zero, robust to binary representation. */
export function roundTo(value: number, decimals: number): number {
  if (!Number.isFinite(value)) return 0;
  const factor = 10 ** decimals;
  const scaled = Math.round(Number((Math.abs(value) * factor).toPrecision(15)));
  return (value < 0 ? -scaled : scaled) / factor + 0;
}
