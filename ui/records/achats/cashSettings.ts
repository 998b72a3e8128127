// The starting cash balance and its date, kept on this machine only.
import { roundCents } from '../../core';

export const TRESORERIE_DEPART_KEY = 'brelane.tresorerie_depart';
export const TRESORERIE_DEPART_DATE_KEY = 'brelane.tresorerie_depart_date';

function read(key: string): string | null {
  try {
    return globalThis.localStorage?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

/** Missing or unreadable: 0. */
export function readStartingBalance(): number {
  const n = Number(read(TRESORERIE_DEPART_KEY));
  return Number.isFinite(n) ? roundCents(n) : 0;
}

export function readStartingDate(): string | null {
  const d = read(TRESORERIE_DEPART_DATE_KEY);
  return d && /^\d{4}-\d{2}-\d{2}$/.test(d) ? d : null;
}

export function writeCashSettings(balance: number, date: string): void {
  try {
    globalThis.localStorage?.setItem(TRESORERIE_DEPART_KEY, String(roundCents(balance)));
    globalThis.localStorage?.setItem(TRESORERIE_DEPART_DATE_KEY, date);
  } catch {
    // The figures still follow for this page life.
  }
}
