import { VatSelect } from './VatSelect';

export interface DocumentTvaSelectProps {
  value: number;
  onChange: (taux: number) => void;
}

/** One rate for every priced line of the document. */
export function DocumentTvaSelect({ value, onChange }: DocumentTvaSelectProps) {
  return (
    <div className="flex flex-wrap items-center gap-x-3 gap-y-1 text-sm">
      <label className="flex items-center gap-2 font-medium text-ink">
        TVA du document
        <VatSelect className="rounded-md border border-line bg-surface px-2 py-1" value={value} onChange={onChange} />
      </label>
      <span className="text-xs text-muted">Applique le taux a toutes les lignes chiffrees.</span>
      {value === 0 ? <span className="text-xs text-amber-700">La mention legale TVA 0% sera ajoutee aux notes.</span> : null}
    </div>
  );
}
