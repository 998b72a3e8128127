// Calendar days as "YYYY-MM-DD" text, taken in UTC, compared as text.
export function todayUtc(now: Date = new Date()): string {
  return now.toISOString().slice(0, 10);
}

export function addDays(day: string, days: number): string {
  const d = new Date(`${day}T00:00:00Z`);
  d.setUTCDate(d.getUTCDate() + days);
  return d.toISOString().slice(0, 10);
}

const DAY = /^\d{4}-\d{2}-\d{2}/;

/** The calendar day a stored date starts with, or null for no date. */
export function dayOf(value: string | null | undefined): string | null {
  if (!value) return null;
  const m = DAY.exec(value);
  return m ? m[0] : null;
}
