import { useEffect, useId, useRef, useState } from 'react';
import { fieldInput, fieldLabel } from '../../kit/styles';

export const CONDITIONS_PAIEMENT_PRESETS: readonly string[] = [
  'À réception',
  'Paiement à 8 jours',
  'Paiement à 15 jours',
  'Paiement à 30 jours',
  'Paiement à 45 jours',
  'Paiement à 60 jours',
  '30 jours fin de mois',
  '45 jours fin de mois',
  '50% à la commande, 50% à la livraison',
  '30% à la commande, 70% à la livraison',
];

const CUSTOM = '__personnalise__';

export interface ConditionsPaiementSelectProps {
  value: string | null | undefined;
  onChange: (value: string) => void;
  /** "Conditions de paiement" unless given; an empty text shows no label. */
  label?: string;
  disabled?: boolean;
}

const isPreset = (v: string) => CONDITIONS_PAIEMENT_PRESETS.includes(v);

/** Payment terms: a preset, or any text of the user's in custom mode. */
export function ConditionsPaiementSelect({ value, onChange, label = 'Conditions de paiement', disabled }: ConditionsPaiementSelectProps) {
  const current = value ?? '';
  const [custom, setCustom] = useState(() => current !== '' && !isPreset(current));
  const [customText, setCustomText] = useState(() => (current !== '' && !isPreset(current) ? current : ''));
  const [focusField, setFocusField] = useState(false);
  const field = useRef<HTMLInputElement>(null);
  const id = useId();

  // A value from outside (not the echo of our own field) decides the mode.
  useEffect(() => {
    if (custom && current === customText) return;
    if (isPreset(current)) setCustom(false);
    else if (current !== '') {
      setCustom(true);
      setCustomText(current);
    } else setCustomText('');
  }, [current]);

  useEffect(() => {
    if (custom && focusField) {
      field.current?.focus();
      setFocusField(false);
    }
  }, [custom, focusField]);

  const selected = custom ? CUSTOM : isPreset(current) ? current : '';

  return (
    <div>
      {label !== '' ? (
        <label htmlFor={id} className={fieldLabel}>
          {label}
        </label>
      ) : null}
      <select
        id={id}
        className={fieldInput}
        disabled={disabled}
        value={selected}
        onChange={(e) => {
          const v = e.target.value;
          if (v === CUSTOM) {
            setCustom(true);
            setCustomText('');
            setFocusField(true);
            onChange('');
            return;
          }
          setCustom(false);
          onChange(v);
        }}
      >
        <option value="">— Choisir —</option>
        {CONDITIONS_PAIEMENT_PRESETS.map((p) => (
          <option key={p} value={p}>
            {p}
          </option>
        ))}
        <option value={CUSTOM}>Personnalisé…</option>
      </select>
      {custom ? (
        <input
          ref={field}
          type="text"
          className={`${fieldInput} mt-2`}
          placeholder="Ex : 60 jours date de facture..."
          disabled={disabled}
          value={customText}
          onChange={(e) => {
            setCustomText(e.target.value);
            onChange(e.target.value);
          }}
        />
      ) : null}
    </div>
  );
}
