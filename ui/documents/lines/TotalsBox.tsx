import { useMemo, type ReactNode } from 'react';
import { classeMarge, formatEuro, rentabiliteDocument, type Classe, type Ligne } from '../../core';
import { summarizeLines, type LineSummary } from './lineSummary';

export const MARGIN_COLOURS: Readonly<Record<Classe, string>> = {
  green: 'text-green-600',
  amber: 'text-amber-600',
  red: 'text-red-600',
};

export function TotalsRow({ label, value, strong, className }: { label: string; value: ReactNode; strong?: boolean; className?: string }) {
  return (
    <div className={`flex items-baseline justify-between gap-6 py-0.5 ${strong ? 'text-base font-bold text-ink' : 'text-sm text-muted'} ${className ?? ''}`}>
      <span>{label}</span>
      <span className="whitespace-nowrap tabular-nums">{value}</span>
    </div>
  );
}

export interface TotalsBoxProps {
  lignes: readonly Ligne[];
  /** The figures of `lignes` when the caller has them already. */
  summary?: LineSummary;
  /** The quote form shows the internal cost and estimated margin. */
  showMargin?: boolean;
  tauxMargeMin?: number;
  /** Rows a form adds after "TVA" and after "Total TTC" (the invoice's retention and net to pay). */
  afterTva?: ReactNode;
  afterTtc?: ReactNode;
}

export function TotalsBox({ lignes, summary, showMargin = false, tauxMargeMin = 20, afterTva, afterTtc }: TotalsBoxProps) {
  const own = useMemo(() => summary ?? summarizeLines(lignes), [summary, lignes]);
  const { totals, withOptions, optionsHt: options } = own;
  const rentabilite = useMemo(() => (showMargin ? rentabiliteDocument(lignes) : null), [showMargin, lignes]);
  // With several rates, the VAT of each rate as it will be printed.
  const rates = own.rates;
  return (
    <div className="ml-auto w-full max-w-sm rounded-lg border border-line bg-app p-4">
      <TotalsRow label="Sous-total HT hors options" value={formatEuro(totals.sous_total_ht)} />
      {options > 0 ? (
        <>
          <TotalsRow label="Options HT" value={formatEuro(options)} className="text-amber-700" />
          <TotalsRow label="Sous-total HT avec options" value={formatEuro(withOptions.sous_total_ht)} />
        </>
      ) : null}
      {rentabilite && rentabilite.cout_estime_ht > 0 ? (
        <>
          <TotalsRow label="Cout interne HT" value={formatEuro(rentabilite.cout_estime_ht)} />
          <TotalsRow
            label="Marge estimee"
            className={MARGIN_COLOURS[classeMarge(rentabilite.taux_marge, tauxMargeMin)]}
            value={`${formatEuro(rentabilite.marge_ht)} (${rentabilite.taux_marge.toFixed(1)}%)`}
          />
        </>
      ) : null}
      {rates.length > 1 ? (
        rates.map((r) => (
          <TotalsRow key={r.taux} label={`TVA ${String(r.taux).replace('.', ',')} % sur ${formatEuro(r.base_ht)}`} value={formatEuro(r.tva)} />
        ))
      ) : null}
      <TotalsRow label="TVA" value={formatEuro(totals.total_tva)} />
      {afterTva}
      <div className="mt-1 border-t border-line pt-1">
        <TotalsRow label="Total TTC" value={formatEuro(totals.total_ttc)} strong />
      </div>
      {afterTtc}
    </div>
  );
}
