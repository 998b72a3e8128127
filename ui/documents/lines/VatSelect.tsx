import type { SelectHTMLAttributes } from 'react';
import { VAT_CHOICES, vatLabel } from './vatChoices';

interface VatSelectProps extends Omit<SelectHTMLAttributes<HTMLSelectElement>, 'value' | 'onChange'> {
  value: number;
  onChange: (rate: number) => void;
}

/** "20%", "10%", "5,5%", "0%"; a rate set through the menu shows as an extra, unselectable entry. */
export function VatSelect({ value, onChange, ...rest }: VatSelectProps) {
  const known = VAT_CHOICES.includes(value);
  return (
    <select {...rest} value={String(value)} onChange={(e) => onChange(Number(e.target.value))}>
      {VAT_CHOICES.map((r) => (
        <option key={r} value={String(r)}>
          {vatLabel(r)}
        </option>
      ))}
      {!known && Number.isFinite(value) ? (
        <option value={String(value)} disabled>
          {vatLabel(value)}
        </option>
      ) : null}
    </select>
  );
}
