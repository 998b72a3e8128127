// Collected revenue of the last six months as a smooth area.
import { useId } from 'react';
import { Area, AreaChart, CartesianGrid, ResponsiveContainer, Tooltip, XAxis, YAxis } from 'recharts';
import { formatEuro } from '../../core/format';
import type { PointMois } from './figures';
import { card, chart, kEuro, thousandTicks } from './parts';

export function RevenueChart({ points, caMois }: { points: PointMois[]; caMois: number }) {
  const fill = `ca-${useId().replace(/:/g, '')}`;
  const ticks = thousandTicks(points.map((p) => p.ttc));
  return (
    <section className={card} aria-label="Évolution du chiffre d'affaires">
      <div className="mb-3 flex flex-wrap items-start justify-between gap-2">
        <div>
          <h2 className="font-semibold text-ink">Évolution du chiffre d'affaires</h2>
          <p className="text-xs text-muted">6 derniers mois (factures payées)</p>
        </div>
        <p className="text-sm font-semibold text-ink">{`${formatEuro(caMois)} ce mois`}</p>
      </div>
      <ResponsiveContainer width="100%" height={220}>
        <AreaChart data={points} margin={{ top: 5, right: 10, left: 0, bottom: 0 }}>
          <defs>
            <linearGradient id={fill} x1="0" y1="0" x2="0" y2="1">
              <stop offset="0%" stopColor={chart.main} stopOpacity={0.15} />
              <stop offset="100%" stopColor={chart.main} stopOpacity={0} />
            </linearGradient>
          </defs>
          <CartesianGrid strokeDasharray="3 3" vertical={false} stroke={chart.grid} />
          <XAxis dataKey="label" tick={chart.tick} axisLine={false} tickLine={false} />
          <YAxis tickFormatter={kEuro} ticks={ticks} domain={ticks ? [ticks[0] ?? 0, ticks[ticks.length - 1] ?? 0] : undefined} tick={chart.tick} axisLine={false} tickLine={false} width={56} />
          <Tooltip {...chart.tooltip} formatter={(v) => [formatEuro(Number(v)), 'CA']} />
          <Area type="monotone" dataKey="ttc" stroke={chart.main} strokeWidth={2.5} fill={`url(#${fill})`} dot={false} isAnimationActive={false} />
        </AreaChart>
      </ResponsiveContainer>
    </section>
  );
}
