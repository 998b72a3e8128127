import { useMemo } from 'react';
import { appendReducedVatMention, reducedVatCompliance, type Ligne } from '../../core';
import { reducedRatesLabel } from './mentions';
import { EDITOR_VARIANTS, type DocumentKind } from './variants';

export interface ReducedVatBoxProps {
  kind: DocumentKind;
  lignes: readonly Ligne[];
  notes: string | null | undefined;
  cgv: string | null | undefined;
  /** Called with the notes carrying the mention; without it the box offers no button. */
  onNotesChange?: (notes: string) => void;
}

/** The housing certification the 5.5 % and 10 % rates require; nothing when neither is used. */
export function ReducedVatBox({ kind, lignes, notes, cgv, onNotesChange }: ReducedVatBoxProps) {
  const compliance = useMemo(() => reducedVatCompliance(lignes, `${notes ?? ''}\n${cgv ?? ''}`), [lignes, notes, cgv]);
  if (!compliance.requiresHousingMention) return null;
  return (
    <div className="flex flex-wrap items-center justify-between gap-3 rounded-lg border border-amber-200 bg-amber-50 p-3 text-sm text-amber-900">
      <div>
        <div className="font-semibold">{`TVA reduite ${reducedRatesLabel(compliance.rates)} detectee`}</div>
        <div className="text-xs">{EDITOR_VARIANTS[kind].reducedVatBoxText}</div>
      </div>
      {!compliance.mentionPresent && onNotesChange ? (
        <button
          type="button"
          className="rounded-md bg-amber-600 px-3 py-1.5 text-xs font-semibold text-white hover:bg-amber-700"
          onClick={() => onNotesChange(appendReducedVatMention(notes))}
        >
          Ajouter la mention
        </button>
      ) : null}
    </div>
  );
}
