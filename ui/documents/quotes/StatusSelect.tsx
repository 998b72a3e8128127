import type { DevisStatut } from '../../core';
import { DEVIS_STATUT_BADGES, DEVIS_STATUT_DOTS, DEVIS_STATUT_LABELS, DEVIS_STATUT_ORDER } from './statuses';

export interface StatusSelectProps {
  value: DevisStatut;
  onChange: (statut: DevisStatut) => void;
  disabled?: boolean;
  title?: string;
}

/** A status selector with the status dot; the page guards the changes. */
export function StatusSelect({ value, onChange, disabled, title }: StatusSelectProps) {
  return (
    <span className="inline-flex items-center gap-1.5" onClick={(e) => e.stopPropagation()}>
      <span className={`h-2 w-2 shrink-0 rounded-full ${DEVIS_STATUT_DOTS[value]}`} aria-hidden="true" />
      <select
        aria-label="Statut du devis"
        title={title}
        disabled={disabled}
        className="rounded-md border border-line bg-surface px-1.5 py-1 text-xs text-ink disabled:opacity-60"
        value={value}
        onChange={(e) => onChange(e.target.value as DevisStatut)}
      >
        {DEVIS_STATUT_ORDER.map((s) => (
          <option key={s} value={s}>
            {DEVIS_STATUT_LABELS[s]}
          </option>
        ))}
      </select>
    </span>
  );
}

export function StatusBadge({ statut }: { statut: DevisStatut }) {
  return <span className={`rounded-full px-2 py-0.5 text-xs font-medium ${DEVIS_STATUT_BADGES[statut]}`}>{DEVIS_STATUT_LABELS[statut]}</span>;
}
