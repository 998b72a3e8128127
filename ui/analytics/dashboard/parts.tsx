// Pieces the dashboard and the statistics share: figure cards, chart colours and amount labels.
import type { ReactNode } from 'react';
import { Link } from 'react-router';
import { TrendingDown, TrendingUp } from 'lucide-react';

export type Tone = 'up' | 'down' | 'neutral';

export interface Trend {
  text: string;
  tone: Tone;
  /** An upward or downward mark before the text. */
  mark?: boolean;
}

const TONE: Record<Tone, string> = {
  up: 'text-green-700 dark:text-green-400',
  down: 'text-red-700 dark:text-red-400',
  neutral: 'text-muted',
};

export const card = 'rounded-xl border border-line bg-surface p-4 shadow-sm';

export function FigureCard({ title, value, sub, trend, to, icon }: { title: string; value: string; sub?: string; trend?: Trend; to?: string; icon?: ReactNode }) {
  const body = (
    <>
      <div className="flex items-start justify-between gap-2">
        <h3 className="text-sm font-medium text-muted">{title}</h3>
        {icon ? <span className="text-primary-600" aria-hidden="true">{icon}</span> : null}
      </div>
      <p className="mt-1 text-2xl font-bold tabular-nums text-ink">{value}</p>
      {sub ? <p className="mt-1 text-xs text-muted">{sub}</p> : null}
      {trend ? (
        <p className={`mt-2 flex items-center gap-1 text-xs font-medium ${TONE[trend.tone]}`}>
          {trend.mark ? trend.tone === 'down' ? <TrendingDown size={14} aria-hidden="true" /> : <TrendingUp size={14} aria-hidden="true" /> : null}
          {trend.text}
        </p>
      ) : null}
    </>
  );
  return to ? (
    <Link to={to} className={`${card} block transition hover:border-primary-300 hover:shadow`}>
      {body}
    </Link>
  ) : (
    <div className={card}>{body}</div>
  );
}

/** The theme's own colours, so that charts read in the light and the dark theme alike. */
export const chart = {
  main: 'var(--color-primary-500)',
  grid: 'var(--color-line)',
  tick: { fill: 'var(--color-muted)', fontSize: 12 },
  tooltip: {
    contentStyle: { background: 'var(--color-surface)', border: '1px solid var(--color-line)', borderRadius: 8, color: 'var(--color-ink)', fontSize: 13 },
    labelStyle: { color: 'var(--color-ink)', fontWeight: 600 },
    itemStyle: { color: 'var(--color-ink)' },
  },
} as const;

const WHOLE = new Intl.NumberFormat('fr-FR', { maximumFractionDigits: 0 });

/** "12k€": thousands of euros without decimals. */
export const kEuro = (amount: number) => `${WHOLE.format(amount / 1000)}k€`;

/** Thousands from 1,000 € upward, whole euros below. */
export const axisEuro = (amount: number) => (amount >= 1000 ? kEuro(amount) : `${WHOLE.format(amount)}€`);

/** "+12" or "-4": the sign always shown. */
export const signed = (n: number) => `${n >= 0 ? '+' : ''}${n}`;

/**
 * Axis ticks on whole thousands when the amounts reach 1,000 €, so that labels written in
 * whole thousands never repeat; undefined lets the chart choose below that.
 */
export function thousandTicks(values: readonly number[]): number[] | undefined {
  const max = Math.max(0, ...values);
  const min = Math.min(0, ...values);
  if (max - min < 1000) return undefined;
  const step = 1000 * Math.max(1, Math.ceil((max - min) / 4 / 1000));
  const ticks: number[] = [];
  for (let t = Math.floor(min / step) * step; t < max + step; t += step) ticks.push(t);
  return ticks;
}
