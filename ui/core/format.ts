// Screen formats of amounts and dates.
import { roundCents } from './money';

const EURO = new Intl.NumberFormat('fr-FR', { style: 'currency', currency: 'EUR', minimumFractionDigits: 2, maximumFractionDigits: 2 });

export function formatEuro(amount: unknown): string {
  const n = typeof amount === 'number' && Number.isFinite(amount) ? amount : 0;
  // Rounded first so that a tiny negative remainder does not show as "-0,00 €".
  return EURO.format(roundCents(n));
}

const pad2 = (n: number) => String(n).padStart(2, '0');

function validDay(y: number, m: number, d: number): boolean {
  if (m < 1 || m > 12 || d < 1) return false;
  return d <= new Date(Date.UTC(y, m, 0)).getUTCDate();
}

/** "DD/MM/YYYY" of a calendar date or a timestamp; "—" when empty or unreadable. */
export function formatDate(value: string | null | undefined): string {
  if (value == null) return '—';
  const s = String(value).trim();
  if (s === '') return '—';
  const plain = /^(\d{4})-(\d{2})-(\d{2})$/.exec(s);
  if (plain) {
    const [y, m, d] = [Number(plain[1]), Number(plain[2]), Number(plain[3])];
    return validDay(y, m, d) ? `${pad2(d)}/${pad2(m)}/${y}` : '—';
  }
  const stamp = /^(\d{4})-(\d{2})-(\d{2})[T ]/.exec(s);
  if (stamp && !validDay(Number(stamp[1]), Number(stamp[2]), Number(stamp[3]))) return '—';
  const date = new Date(s);
  if (Number.isNaN(date.getTime())) return '—';
  return `${pad2(date.getDate())}/${pad2(date.getMonth() + 1)}/${date.getFullYear()}`;
}
