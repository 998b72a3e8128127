import { useState } from 'react';
import { CheckCircle2 } from 'lucide-react';
import { formatEuro, type Facture } from '../../core';
import { errorText } from '../../kit';
import { ModalFrame } from '../../kit/ModalFrame';
import { fieldInput, fieldLabel, primaryButton, secondaryButton } from '../../kit/styles';
import { todayUtc } from './rules';

export const MODES_PAIEMENT = ['Virement', 'Chèque', 'Espèces', 'Carte bancaire', 'Prélèvement', 'PayPal', 'Autre'] as const;

export interface PaiementModalProps {
  facture: Facture;
  onConfirm: (date: string, mode: string) => Promise<void>;
  onClose: () => void;
}

export function PaiementModal({ facture, onConfirm, onClose }: PaiementModalProps) {
  const [date, setDate] = useState(() => todayUtc());
  const [mode, setMode] = useState<string>('Virement');
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const submit = async () => {
    if (!date) return;
    setSaving(true);
    setError(null);
    try {
      await onConfirm(date, mode);
    } catch (e) {
      // The invoice keeps its status; the dialog stays open with the reason.
      setError(`Erreur : ${errorText(e)}`);
      setSaving(false);
    }
  };

  return (
    <ModalFrame title=" Confirmer le paiement" icon={<CheckCircle2 size={20} className="text-green-600" />} zIndex={65} widthClass="max-w-md" locked={saving} onClose={onClose}>
      <form
        className="space-y-3 px-5 py-4 text-sm"
        onSubmit={(e) => {
          e.preventDefault();
          void submit();
        }}
      >
        <p className="text-ink">{`Facture ${facture.numero} - ${formatEuro(facture.total_ttc)}`}</p>
        <label className="block">
          <span className={fieldLabel}>Date de paiement</span>
          <input type="date" required className={fieldInput} value={date} onChange={(e) => setDate(e.target.value)} />
        </label>
        <label className="block">
          <span className={fieldLabel}>Mode de paiement</span>
          <select className={fieldInput} value={mode} onChange={(e) => setMode(e.target.value)}>
            {MODES_PAIEMENT.map((m) => (
              <option key={m} value={m}>
                {m}
              </option>
            ))}
          </select>
        </label>
        {error ? <p className="text-red-600">{error}</p> : null}
        <div className="flex justify-end gap-2 pt-2">
          <button type="button" className={secondaryButton} disabled={saving} onClick={onClose}>
            Annuler
          </button>
          <button type="submit" className={primaryButton} disabled={saving || !date}>
            {saving ? '...' : 'Marquer payée'}
          </button>
        </div>
      </form>
    </ModalFrame>
  );
}
