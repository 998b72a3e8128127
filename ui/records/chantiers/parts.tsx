// Small pieces the work-site card and detail share.
import type { ChantierStatut, Classe } from '../../core';
import { STATUTS } from './chantierRules';

/** Coloured figures readable on both themes' surfaces. */
export const CLASSE_TEXT: Record<Classe, string> = {
  green: 'text-green-700 dark:text-green-400',
  amber: 'text-amber-700 dark:text-amber-400',
  red: 'text-red-700 dark:text-red-400',
};
export const RED_TEXT = CLASSE_TEXT.red;
export const GREEN_TEXT = CLASSE_TEXT.green;

export function StatusDot({ statut }: { statut: ChantierStatut }) {
  return <span aria-hidden="true" className={`inline-block h-2.5 w-2.5 shrink-0 rounded-full ${STATUTS[statut]?.dot ?? 'bg-slate-400'}`} />;
}

export function StatusBadge({ statut }: { statut: ChantierStatut }) {
  const s = STATUTS[statut];
  return <span className={`rounded-full px-2 py-0.5 text-xs font-medium ${s?.badge ?? 'bg-slate-100 text-slate-700'}`}>{s?.label ?? statut}</span>;
}

export function Bar({ percent, className, label }: { percent: number; className: string; label: string }) {
  return (
    <div className="h-2 w-full overflow-hidden rounded-full bg-app" role="progressbar" aria-label={label} aria-valuenow={percent} aria-valuemin={0} aria-valuemax={100}>
      <div className={`h-full rounded-full ${className}`} style={{ width: `${Math.max(0, Math.min(100, percent))}%` }} />
    </div>
  );
}
