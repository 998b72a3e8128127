// Reading and writing decimal numbers the French way (comma as decimal separator).

/**
 * The number a text stands for, the first comma read as a decimal point.
 * Blank text, a lone "." or "-", and anything else that is not a finite number give null.
 */
export function parseDecimal(text: string | null | undefined): number | null {
  if (text == null) return null;
  const t = String(text).trim().replace(',', '.');
  if (t === '') return null;
  const n = Number(t);
  return Number.isFinite(n) ? n : null;
}

/** A number with a comma as decimal separator; empty when it is not a finite number. */
export function formatDecimal(value: unknown): string {
  if (typeof value !== 'number' || !Number.isFinite(value)) return '';
  return String(value).replace('.', ',');
}

export function clamp(value: number, min?: number, max?: number): number {
  let v = value;
  if (min != null && v < min) v = min;
  if (max != null && v > max) v = max;
  return v;
}

/** Invoice form: what survives a keystroke (digits, comma, point and minus only). */
export function keepDecimalCharacters(text: string): string {
  return text.replace(/[^0-9,.-]/g, '');
}

/** Quote form: a keystroke is accepted only when the whole text keeps this shape. */
export function isDecimalDraft(text: string): boolean {
  return /^-?\d*(?:[.,]\d*)?$/.test(text);
}
