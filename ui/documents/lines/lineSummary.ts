// What the editor shows under and beside its rows, worked out once per change of the list with the
// document arithmetic: the option flags are read once and shared by every figure.
import {
  isPricedLine,
  optionFlags,
  sumLineTotals,
  vatBreakdown,
  type DocumentTotals,
  type Ligne,
  type VatRate,
} from '../../core';

export interface LineSummary {
  /** Line id → whether the entry counts as an option. */
  membership: Record<string, boolean>;
  /** At least one priced entry that is not an option. */
  hasCountedLine: boolean;
  /** The stored totals: priced entries that are not options. */
  totals: DocumentTotals;
  /** Every priced entry, options included. */
  withOptions: DocumentTotals;
  /** What the options add before VAT, never below 0. */
  optionsHt: number;
  /** VAT per rate of the counted entries. */
  rates: VatRate[];
}

export function summarizeLines(lignes: readonly Ligne[]): LineSummary {
  const flags = optionFlags(lignes);
  const membership: Record<string, boolean> = {};
  const counted: Ligne[] = [];
  const priced: Ligne[] = [];
  lignes.forEach((ligne, i) => {
    const option = flags[i] ?? false;
    if (ligne?.id != null) membership[String(ligne.id)] = option;
    if (!isPricedLine(ligne)) return;
    priced.push(ligne);
    if (!option) counted.push(ligne);
  });
  const totals = sumLineTotals(counted);
  const withOptions = sumLineTotals(priced);
  return {
    membership,
    hasCountedLine: counted.length > 0,
    totals,
    withOptions,
    optionsHt: Math.max(0, withOptions.sous_total_ht - totals.sous_total_ht),
    rates: vatBreakdown(counted),
  };
}
