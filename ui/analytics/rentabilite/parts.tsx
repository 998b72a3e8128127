// Small pieces of the profitability page: cards, figures and bounded number fields.
import { useState, type ReactNode } from 'react';
import { fieldInput, fieldLabel } from '../../kit/styles';
import { clampTyped } from './model';
import type { Tone } from './simulate';

export const TONE_TEXT: Record<Tone, string> = {
  good: 'text-emerald-700 dark:text-emerald-400',
  near: 'text-amber-700 dark:text-amber-400',
  bad: 'text-red-700 dark:text-red-400',
};

export const TONE_BADGE: Record<Tone, string> = {
  good: 'bg-emerald-100 text-emerald-800 dark:bg-emerald-900/50 dark:text-emerald-200',
  near: 'bg-amber-100 text-amber-800 dark:bg-amber-900/50 dark:text-amber-200',
  bad: 'bg-red-100 text-red-800 dark:bg-red-900/50 dark:text-red-200',
};

export function Card({ title, aside, children, testId }: { title: string; aside?: ReactNode; children: ReactNode; testId?: string }) {
  return (
    <section className="rounded-xl border border-line bg-surface p-4" data-testid={testId} aria-label={title}>
      <div className="mb-3 flex flex-wrap items-center justify-between gap-2">
        <h3 className="text-sm font-semibold text-ink">{title}</h3>
        {aside}
      </div>
      {children}
    </section>
  );
}

export function Badge({ children, className }: { children: ReactNode; className?: string }) {
  return <span className={`rounded-full px-2 py-0.5 text-xs font-semibold ${className ?? 'bg-app text-muted'}`}>{children}</span>;
}

/** A label and its value on one line. */
export function Figure({ label, value, className, testId }: { label: string; value: ReactNode; className?: string; testId?: string }) {
  return (
    <div className="flex items-baseline justify-between gap-3 py-1 text-sm">
      <span className="text-muted">{label}</span>
      <span className={`font-semibold tabular-nums ${className ?? 'text-ink'}`} data-testid={testId}>
        {value}
      </span>
    </div>
  );
}

export interface NumberFieldProps {
  id: string;
  label: string;
  value: number;
  bounds: [number, number];
  step?: number;
  disabled?: boolean;
  hint?: ReactNode;
  onChange: (value: number) => void;
}

/**
 * Shows what is typed while it has the focus; the value it hands on is
 * always inside the bounds (the lower one for unreadable text).
 */
export function NumberField({ id, label, value, bounds, step = 1, disabled, hint, onChange }: NumberFieldProps) {
  const [typed, setTyped] = useState<string | null>(null);
  return (
    <div>
      <label htmlFor={id} className={fieldLabel}>
        {label}
      </label>
      <BoundedInput id={id} value={value} bounds={bounds} step={step} disabled={disabled} typed={typed} setTyped={setTyped} onChange={onChange} />
      {hint ? <p className="mt-1 text-xs text-muted">{hint}</p> : null}
    </div>
  );
}

/** The bounded input alone, for table cells named by aria-label. */
export function CellNumber({ label, value, bounds, step = 1, onChange }: { label: string; value: number; bounds: [number, number]; step?: number; onChange: (v: number) => void }) {
  const [typed, setTyped] = useState<string | null>(null);
  return <BoundedInput ariaLabel={label} value={value} bounds={bounds} step={step} typed={typed} setTyped={setTyped} onChange={onChange} compact />;
}

function BoundedInput({
  id,
  ariaLabel,
  value,
  bounds,
  step,
  disabled,
  typed,
  setTyped,
  onChange,
  compact,
}: {
  id?: string;
  ariaLabel?: string;
  value: number;
  bounds: [number, number];
  step: number;
  disabled?: boolean;
  typed: string | null;
  setTyped: (t: string | null) => void;
  onChange: (v: number) => void;
  compact?: boolean;
}) {
  return (
    <input
      id={id}
      aria-label={ariaLabel}
      type="number"
      inputMode="decimal"
      className={compact ? 'w-full rounded-md border border-line bg-surface px-1.5 py-1 text-right text-sm text-ink' : `${fieldInput} disabled:opacity-60`}
      step={step}
      min={bounds[0]}
      max={Number.isFinite(bounds[1]) ? bounds[1] : undefined}
      disabled={disabled}
      value={typed ?? String(value)}
      onFocus={() => setTyped(String(value))}
      onBlur={() => setTyped(null)}
      onChange={(e) => {
        setTyped(e.target.value);
        onChange(clampTyped(e.target.value, bounds));
      }}
    />
  );
}
