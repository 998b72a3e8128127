// The minimum margin rate of this machine, as the settings page writes it.
export const TAUX_MARGE_MIN_KEY = 'tolvane.taux_marge_min';

export function readTauxMargeMin(): number {
  let raw: string | null = null;
  try {
    raw = globalThis.localStorage?.getItem(TAUX_MARGE_MIN_KEY) ?? null;
  } catch {
    raw = null;
  }
  const n = raw == null || raw.trim() === '' ? NaN : Number(raw);
  if (!Number.isFinite(n)) return 20;
  return Math.min(80, Math.max(0, Math.round(n)));
}
