// Small form pieces of the settings page.
import { useId, type ReactNode } from 'react';
import { fieldInput, fieldLabel } from '../kit/styles';

export function Card({ title, subtitle, children }: { title: string; subtitle?: string; children: ReactNode }) {
  return (
    <section className="space-y-4 rounded-xl border border-line bg-surface p-5 shadow-sm">
      <div>
        <h3 className="text-base font-semibold text-ink">{title}</h3>
        {subtitle ? <p className="mt-1 text-sm text-muted">{subtitle}</p> : null}
      </div>
      {children}
    </section>
  );
}

export interface TextFieldProps {
  label: string;
  value: string | null | undefined;
  onChange: (value: string) => void;
  placeholder?: string;
  note?: string;
  type?: 'text' | 'email' | 'number';
  mono?: boolean;
  multiline?: number;
  disabled?: boolean;
  min?: number;
}

export function TextField({ label, value, onChange, placeholder, note, type = 'text', mono, multiline, disabled, min }: TextFieldProps) {
  const id = useId();
  const className = `${fieldInput} ${mono ? 'font-mono' : ''} disabled:opacity-60`;
  return (
    <div>
      <label htmlFor={id} className={fieldLabel}>
        {label}
      </label>
      {multiline ? (
        <textarea id={id} rows={multiline} className={className} value={value ?? ''} placeholder={placeholder} disabled={disabled} onChange={(e) => onChange(e.target.value)} />
      ) : (
        <input id={id} type={type} min={min} className={className} value={value ?? ''} placeholder={placeholder} disabled={disabled} onChange={(e) => onChange(e.target.value)} />
      )}
      {note ? <p className="mt-1 text-xs text-muted">{note}</p> : null}
    </div>
  );
}

export function Switch({ label, hint, checked, onChange }: { label: string; hint?: string; checked: boolean; onChange: (checked: boolean) => void }) {
  const id = useId();
  return (
    <div className="flex items-start justify-between gap-4 rounded-lg border border-line p-3">
      <label htmlFor={id} className="cursor-pointer">
        <span className="block text-sm font-medium text-ink">{label}</span>
        {hint ? <span className="block text-xs text-muted">{hint}</span> : null}
      </label>
      <input id={id} type="checkbox" role="switch" className="mt-1 h-5 w-5 accent-primary-600" checked={checked} onChange={(e) => onChange(e.target.checked)} />
    </div>
  );
}

export function SelectField({
  label,
  value,
  options,
  onChange,
  note,
  disabled,
}: {
  label: string;
  value: string;
  options: readonly (readonly [value: string, text: string])[];
  onChange: (value: string) => void;
  note?: string;
  disabled?: boolean;
}) {
  const id = useId();
  return (
    <div>
      <label htmlFor={id} className={fieldLabel}>
        {label}
      </label>
      <select id={id} className={`${fieldInput} disabled:opacity-60`} value={value} disabled={disabled} onChange={(e) => onChange(e.target.value)}>
        {options.map(([v, t]) => (
          <option key={v} value={v}>
            {t}
          </option>
        ))}
      </select>
      {note ? <p className="mt-1 text-xs text-muted">{note}</p> : null}
    </div>
  );
}

/** A whole-number entry with its quick choices; the text stays as typed while focused. */
export function RateField({
  label,
  hint,
  text,
  onText,
  onBlur,
  min,
  max,
  quick,
}: {
  label: string;
  hint: string;
  text: string;
  onText: (text: string) => void;
  onBlur: () => void;
  min: number;
  max: number;
  quick: readonly number[];
}) {
  const id = useId();
  return (
    <div>
      <label htmlFor={id} className={fieldLabel}>
        {label}
      </label>
      <p className="mb-2 text-xs text-muted">{hint}</p>
      <div className="flex flex-wrap items-center gap-2">
        <div className="flex items-center gap-1">
          <input id={id} type="number" min={min} max={max} step={1} className={`${fieldInput} w-24`} value={text} onChange={(e) => onText(e.target.value)} onBlur={onBlur} />
          <span className="text-sm text-muted">%</span>
        </div>
        {quick.map((q) => (
          <button key={q} type="button" className="rounded-md border border-line px-2 py-1 text-xs text-ink hover:bg-app" onClick={() => onText(String(q))}>
            {q}%
          </button>
        ))}
      </div>
    </div>
  );
}
