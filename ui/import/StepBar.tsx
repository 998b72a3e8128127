import { Check } from 'lucide-react';

export const STEPS = ['Type de données', 'Fichier & colonnes', 'Vérification', 'Résultat'] as const;

/** The four steps, the past ones marked done; `current` counts from 0. */
export function StepBar({ current }: { current: number }) {
  return (
    <ol className="flex flex-wrap items-center gap-2 text-sm" aria-label="Étapes de l'import">
      {STEPS.map((label, i) => {
        const done = i < current;
        const active = i === current;
        return (
          <li key={label} className="flex items-center gap-2" aria-current={active ? 'step' : undefined}>
            <span
              className={`flex h-7 w-7 items-center justify-center rounded-full text-xs font-semibold ${
                done ? 'bg-emerald-600 text-white' : active ? 'bg-primary-600 text-white' : 'bg-app text-muted ring-1 ring-line'
              }`}
            >
              {done ? <Check size={14} aria-label="terminé" /> : i + 1}
            </span>
            <span className={active ? 'font-semibold text-ink' : 'text-muted'}>{label}</span>
            {i < STEPS.length - 1 ? <span className="mx-1 h-px w-6 bg-line" aria-hidden="true" /> : null}
          </li>
        );
      })}
    </ol>
  );
}
