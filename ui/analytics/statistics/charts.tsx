// The statistics charts: monthly revenue against the year before, monthly acceptance, invoices by status.
import { useId } from 'react';
import { Area, AreaChart, Bar, BarChart, CartesianGrid, Cell, Pie, PieChart, ResponsiveContainer, Tooltip, XAxis, YAxis } from 'recharts';
import { formatEuro } from '../../core/format';
import { axisEuro, card, chart, thousandTicks } from '../dashboard/parts';
import type { MoisAcceptation, MoisCA, PartStatut } from './figures';

const PREVIOUS = '#cbd5e1';
const ACCEPTANCE = '#10b981';

function ChartCard({ title, subtitle, aside, children }: { title: string; subtitle: string; aside?: React.ReactNode; children: React.ReactNode }) {
  return (
    <section className={card} aria-label={title}>
      <div className="mb-3 flex flex-wrap items-start justify-between gap-2">
        <div>
          <h2 className="font-semibold text-ink">{title}</h2>
          <p className="text-xs text-muted">{subtitle}</p>
        </div>
        {aside}
      </div>
      {children}
    </section>
  );
}

const Empty = ({ text }: { text: string }) => <p className="py-12 text-center text-sm text-muted">{text}</p>;

const Square = ({ colour, label }: { colour: string; label: string }) => (
  <span className="flex items-center gap-1.5 text-xs text-muted">
    <span className="h-3 w-3 rounded-sm" style={{ background: colour }} aria-hidden="true" />
    {label}
  </span>
);

export function MonthlyRevenue({ year, months, empty }: { year: number; months: MoisCA[]; empty: boolean }) {
  const ticks = thousandTicks(months.flatMap((m) => [m.annee, m.precedente]));
  return (
    <ChartCard
      title="CA mensuel"
      subtitle={`${year} vs ${year - 1} (factures encaissées, TTC)`}
      aside={
        <div className="flex gap-3">
          <Square colour={chart.main} label={String(year)} />
          <Square colour={PREVIOUS} label={String(year - 1)} />
        </div>
      }
    >
      {empty ? (
        <Empty text={`Aucune donnée pour ${year}`} />
      ) : (
        <ResponsiveContainer width="100%" height={240}>
          <BarChart data={months} barGap={4} margin={{ top: 5, right: 10, left: 0, bottom: 0 }}>
            <CartesianGrid strokeDasharray="3 3" vertical={false} stroke={chart.grid} />
            <XAxis dataKey="label" tick={chart.tick} axisLine={false} tickLine={false} />
            <YAxis tickFormatter={axisEuro} ticks={ticks} domain={ticks ? [ticks[0] ?? 0, ticks[ticks.length - 1] ?? 0] : undefined} tick={chart.tick} axisLine={false} tickLine={false} width={60} />
            <Tooltip {...chart.tooltip} cursor={{ fill: 'var(--color-line)', opacity: 0.4 }} formatter={(v, name) => [formatEuro(Number(v)), name]} />
            <Bar dataKey="precedente" name={String(year - 1)} fill={PREVIOUS} radius={[3, 3, 0, 0]} maxBarSize={28} isAnimationActive={false} />
            <Bar dataKey="annee" name={String(year)} fill={chart.main} radius={[3, 3, 0, 0]} maxBarSize={28} isAnimationActive={false} />
          </BarChart>
        </ResponsiveContainer>
      )}
    </ChartCard>
  );
}

export function MonthlyAcceptance({ year, months }: { year: number; months: MoisAcceptation[] }) {
  const fill = `acc-${useId().replace(/:/g, '')}`;
  return (
    <ChartCard title="Taux d'acceptation des devis" subtitle={`Par mois - ${year}`}>
      {months.every((m) => m.finalises === 0) ? (
        <Empty text={`Aucun devis finalisé en ${year}`} />
      ) : (
        <ResponsiveContainer width="100%" height={200}>
          <AreaChart data={months} margin={{ top: 5, right: 10, left: 0, bottom: 0 }}>
            <defs>
              <linearGradient id={fill} x1="0" y1="0" x2="0" y2="1">
                <stop offset="0%" stopColor={ACCEPTANCE} stopOpacity={0.15} />
                <stop offset="100%" stopColor={ACCEPTANCE} stopOpacity={0} />
              </linearGradient>
            </defs>
            <CartesianGrid strokeDasharray="3 3" vertical={false} stroke={chart.grid} />
            <XAxis dataKey="label" tick={chart.tick} axisLine={false} tickLine={false} />
            <YAxis domain={[0, 100]} ticks={[0, 25, 50, 75, 100]} tickFormatter={(v) => `${v}%`} tick={chart.tick} axisLine={false} tickLine={false} width={44} />
            <Tooltip {...chart.tooltip} formatter={(v) => [`${String(v)}%`, "Taux d'acceptation"]} />
            <Area type="monotone" dataKey="taux" stroke={ACCEPTANCE} strokeWidth={2} fill={`url(#${fill})`} dot={{ r: 3, fill: ACCEPTANCE }} isAnimationActive={false} />
          </AreaChart>
        </ResponsiveContainer>
      )}
    </ChartCard>
  );
}

export function InvoiceBreakdown({ parts }: { parts: PartStatut[] }) {
  return (
    <ChartCard title="Répartition des factures" subtitle="Par statut - toutes périodes">
      {parts.length === 0 ? (
        <Empty text="Aucune facture" />
      ) : (
        <div className="flex flex-wrap items-center gap-4 sm:flex-nowrap">
          <div className="w-full sm:w-1/2">
            <ResponsiveContainer width="100%" height={180}>
              <PieChart>
                <Pie data={parts} dataKey="nombre" nameKey="label" innerRadius={45} outerRadius={75} paddingAngle={2} stroke="var(--color-surface)" isAnimationActive={false}>
                  {parts.map((p) => (
                    <Cell key={p.statut} fill={p.couleur} />
                  ))}
                </Pie>
                <Tooltip {...chart.tooltip} formatter={(v, name) => [String(v), name]} />
              </PieChart>
            </ResponsiveContainer>
          </div>
          <ul className="w-full space-y-1.5 text-sm sm:w-1/2">
            {parts.map((p) => (
              <li key={p.statut} className="flex items-center gap-2">
                <span className="h-2.5 w-2.5 shrink-0 rounded-full" style={{ background: p.couleur }} aria-hidden="true" />
                <span className="flex-1 text-ink">{p.label}</span>
                <span className="font-semibold tabular-nums text-ink">{p.nombre}</span>
                <span className="w-12 text-right text-xs tabular-nums text-muted">{`(${p.part}%)`}</span>
              </li>
            ))}
          </ul>
        </div>
      )}
    </ChartCard>
  );
}
