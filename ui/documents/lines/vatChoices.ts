import { formatDecimal } from './decimal';

/** The rates the selectors offer; the menu accepts any other. */
export const VAT_CHOICES: readonly number[] = [20, 10, 5.5, 0];

export function vatLabel(rate: number): string {
  return `${formatDecimal(rate)}%`;
}
