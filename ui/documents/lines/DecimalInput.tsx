import { memo, useEffect, useRef, useState, type InputHTMLAttributes } from 'react';
import { clamp, formatDecimal, isDecimalDraft, keepDecimalCharacters, parseDecimal } from './decimal';
import type { DocumentKind } from './variants';

type NativeProps = Omit<InputHTMLAttributes<HTMLInputElement>, 'value' | 'onChange' | 'min' | 'max' | 'type'>;

export interface DecimalInputProps extends NativeProps {
  value: number;
  onChange: (value: number) => void;
  min?: number;
  max?: number;
  /** The invoice form and the quote form type numbers a little differently. */
  kind?: DocumentKind;
}

function shown(value: number, kind: DocumentKind): string {
  if (kind === 'devis' && value === 0) return '';
  return formatDecimal(value);
}

/** A number field with a comma as decimal separator. */
export const DecimalInput = memo(function DecimalInput({
  value,
  onChange,
  min,
  max,
  kind = 'facture',
  onFocus,
  onBlur,
  ...rest
}: DecimalInputProps) {
  const [text, setText] = useState(() => shown(value, kind));
  const focused = useRef(false);
  // The last number this field reported: a value equal to it is our own echo, not an outside change.
  const reported = useRef<number | null>(null);

  useEffect(() => {
    if (reported.current !== null && Object.is(reported.current, value)) return;
    reported.current = null;
    if (kind === 'devis' && focused.current) return;
    setText(shown(value, kind));
  }, [value, kind]);

  const report = (n: number) => {
    reported.current = n;
    onChange(n);
  };

  const handleChange = (raw: string) => {
    if (kind === 'facture') {
      const kept = keepDecimalCharacters(raw);
      setText(kept);
      const n = parseDecimal(kept);
      if (n !== null) report(clamp(n, min, max));
      return;
    }
    if (!isDecimalDraft(raw)) return;
    setText(raw);
    if (raw === '') {
      report(clamp(0, min, max));
      return;
    }
    const n = parseDecimal(raw);
    if (n !== null) report(clamp(n, min, max));
  };

  const handleBlur = () => {
    focused.current = false;
    if (kind === 'facture') {
      const n = typeof value === 'number' && Number.isFinite(value) ? clamp(value, min, max) : value;
      setText(shown(n, kind));
      return;
    }
    const n = clamp(parseDecimal(text) ?? 0, min, max);
    report(n);
    setText(shown(n, kind));
  };

  return (
    <input
      {...rest}
      type="text"
      inputMode="decimal"
      value={text}
      onChange={(e) => handleChange(e.target.value)}
      onFocus={(e) => {
        focused.current = true;
        onFocus?.(e);
      }}
      onBlur={(e) => {
        handleBlur();
        onBlur?.(e);
      }}
    />
  );
});
