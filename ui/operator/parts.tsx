// Small pieces the console's sections share.
import type { ReactNode } from 'react';

export function Section({ title, children, aside }: { title: string; children: ReactNode; aside?: ReactNode }) {
  return (
    <section className="rounded-xl border border-line bg-surface p-5" aria-label={title}>
      <div className="mb-3 flex flex-wrap items-center justify-between gap-2">
        <h3 className="text-base font-semibold text-ink">{title}</h3>
        {aside}
      </div>
      {children}
    </section>
  );
}

export function Figure({ label, value }: { label: string; value: ReactNode }) {
  return (
    <div className="rounded-xl border border-line bg-surface p-4">
      <p className="text-xs font-medium text-muted">{label}</p>
      <p className="mt-1 text-2xl font-semibold text-ink">{value}</p>
    </div>
  );
}

export const tableClass = 'w-full text-left text-sm';
export const headCell = 'border-b border-line px-2 py-2 text-xs font-semibold uppercase tracking-wide text-muted';
export const bodyCell = 'border-b border-line px-2 py-2 align-top text-ink';
export const emptyText = 'text-sm text-muted';
export const smallButton =
  'inline-flex items-center justify-center rounded-lg border border-line bg-surface px-3 py-1.5 text-xs font-semibold text-ink hover:bg-app disabled:cursor-not-allowed disabled:opacity-50';
export const smallPrimary =
  'inline-flex items-center justify-center rounded-lg bg-primary-600 px-3 py-1.5 text-xs font-semibold text-white hover:bg-primary-700 disabled:cursor-not-allowed disabled:opacity-50';
export const smallAmber =
  'inline-flex items-center justify-center rounded-lg bg-amber-700 px-3 py-1.5 text-xs font-semibold text-white hover:bg-amber-800 disabled:cursor-not-allowed disabled:opacity-50';

/** The label of an action's button: "..." while it runs. */
export const label = (busy: string | null, key: string, text: string) => (busy === key ? '...' : text);
