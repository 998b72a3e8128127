import { CAS_TVA_OPTIONS, casTvaExplanation, NATURE_OPERATION_OPTIONS, type CasTva, type NatureOperation } from '../../core';
import { fieldInput, fieldLabel } from '../../kit/styles';

export interface CasTvaFieldsProps {
  /** Prefix of the fields' ids, one per form. */
  idPrefix: string;
  casTva: CasTva;
  natureOperation: NatureOperation;
  /** A company under the exemption has no other case to choose. */
  franchise?: boolean;
  onCasTva: (cas: CasTva) => void;
  onNatureOperation: (nature: NatureOperation) => void;
}

/** The VAT case and nature of operation of a quote or invoice, with what the case means for its lines. */
export function CasTvaFields({ idPrefix, casTva, natureOperation, franchise, onCasTva, onNatureOperation }: CasTvaFieldsProps) {
  const explanation = casTvaExplanation(casTva, natureOperation);
  return (
    <>
      <div>
        <label htmlFor={`${idPrefix}-cas-tva`} className={fieldLabel}>
          Régime de TVA du document
        </label>
        <select
          id={`${idPrefix}-cas-tva`}
          className={fieldInput}
          value={casTva}
          disabled={franchise}
          onChange={(e) => onCasTva(e.target.value as CasTva)}
        >
          {CAS_TVA_OPTIONS.map((o) => (
            <option key={o.value} value={o.value}>
              {o.label}
            </option>
          ))}
        </select>
      </div>
      <div>
        <label htmlFor={`${idPrefix}-nature`} className={fieldLabel}>
          Nature de l’opération
        </label>
        <select
          id={`${idPrefix}-nature`}
          className={fieldInput}
          value={natureOperation}
          onChange={(e) => onNatureOperation(e.target.value as NatureOperation)}
        >
          {NATURE_OPERATION_OPTIONS.map((o) => (
            <option key={o.value} value={o.value}>
              {o.label}
            </option>
          ))}
        </select>
      </div>
      {explanation ? (
        <p role="note" className="rounded-lg border border-amber-200 bg-amber-50 p-3 text-sm text-amber-800 md:col-span-2">
          {explanation}
        </p>
      ) : null}
    </>
  );
}
