// Line and document arithmetic, and which entries are options.
import { fromCents, num, roundCents, roundTo, toCents } from './money';
import type { Devis, Facture, Ligne } from './records';

/** The fields of a line that its totals depend on; everything else may be absent. */
export type LigneInput = Partial<Record<keyof Ligne, unknown>> & { id?: unknown };

export interface LineTotals {
  total_ht: number;
  total_ttc: number;
}

export interface DocumentTotals {
  sous_total_ht: number;
  total_tva: number;
  total_ttc: number;
}

/** An entry whose type is absent is a priced line. */
export function isPricedLine(line: { type?: unknown } | null | undefined): boolean {
  return line != null && (line.type == null || line.type === '' || line.type === 'ligne');
}

/**
 * Totals of a priced line. A discount moves the total towards zero and never
 * past it; both totals are rounded to the cent, halves away from zero.
 */
export function computeLineTotals(line: LigneInput): LineTotals {
  const q = num(line.quantite);
  const p = num(line.prix_unitaire_ht);
  const t = Math.max(0, num(line.taux_tva));
  const gross = q * p;
  // Any kind other than "amount" is a percentage, the default.
  const v = num(line.remise_value != null ? line.remise_value : line.remise_percent);
  const discount =
    line.remise_type === 'amount'
      ? Math.min(Math.abs(gross), Math.max(0, v))
      : (Math.min(100, Math.max(0, v)) / 100) * Math.abs(gross);
  const ht = gross >= 0 ? gross - discount : gross + discount;
  const total_ht = roundCents(ht);
  const total_ttc = roundCents(total_ht * (1 + t / 100));
  return { total_ht, total_ttc };
}

/** For each entry, in order: does it count as an option? */
export function optionFlags(lines: readonly LigneInput[]): boolean[] {
  let sectionOption = false;
  let subSectionOption = false;
  return lines.map((line) => {
    const own = line?.est_option === true;
    if (line?.type === 'section') {
      sectionOption = own;
      subSectionOption = false;
      return sectionOption;
    }
    if (line?.type === 'sous_section') {
      subSectionOption = own;
      return sectionOption || subSectionOption;
    }
    return sectionOption || subSectionOption || own;
  });
}

/** Line id → whether the entry counts as an option. */
export function optionMembership(lines: readonly LigneInput[]): Record<string, boolean> {
  const flags = optionFlags(lines);
  const membership: Record<string, boolean> = {};
  lines.forEach((line, i) => {
    if (line?.id != null) membership[String(line.id)] = flags[i] ?? false;
  });
  return membership;
}

export function nonOptionLines<T extends LigneInput>(lines: readonly T[]): T[] {
  const flags = optionFlags(lines);
  return lines.filter((_, i) => !flags[i]);
}

export function nonOptionPricedLines<T extends LigneInput>(lines: readonly T[]): T[] {
  const flags = optionFlags(lines);
  return lines.filter((line, i) => !flags[i] && isPricedLine(line));
}

export function pricedLines<T extends LigneInput>(lines: readonly T[]): T[] {
  return lines.filter((line) => isPricedLine(line));
}

/** Sums of the stored line totals, in whole cents. */
export function sumLineTotals(lines: readonly LigneInput[]): DocumentTotals {
  let ht = 0;
  let tva = 0;
  for (const line of lines) {
    const lineHt = toCents(line?.total_ht);
    ht += lineHt;
    tva += toCents(line?.total_ttc) - lineHt;
  }
  return { sous_total_ht: fromCents(ht), total_tva: fromCents(tva), total_ttc: fromCents(ht + tva) };
}

export function computeDocumentTotals(lines: readonly LigneInput[]): DocumentTotals {
  return sumLineTotals(nonOptionPricedLines(lines));
}

export function totalsIncludingOptions(lines: readonly LigneInput[]): DocumentTotals {
  return sumLineTotals(pricedLines(lines));
}

type SummarySource = Pick<Devis | Facture, 'id' | 'numero' | 'titre' | 'sous_total_ht' | 'total_tva' | 'total_ttc'> & {
  lignes?: Ligne[] | null;
};

/**
 * A document's own lines, or for a document that has totals but no lines
 * (brought in by the import) one lump-sum line carrying those totals.
 */
export function linesOrSummaryLine(doc: SummarySource): Ligne[] {
  const lines = Array.isArray(doc.lignes) ? doc.lignes : [];
  if (lines.length > 0) return lines;
  const ht = num(doc.sous_total_ht);
  const tva = num(doc.total_tva);
  const ttc = num(doc.total_ttc);
  if (ht === 0 && tva === 0 && ttc === 0) return [];
  const titre = typeof doc.titre === 'string' ? doc.titre : '';
  return [
    {
      id: `import-${doc.id}`,
      type: 'ligne',
      description: titre.trim() !== '' ? titre : `Document ${doc.numero ?? ''}`,
      quantite: 1,
      unite: 'forfait',
      prix_unitaire_ht: ht,
      taux_tva: ht === 0 ? 0 : roundTo((tva / ht) * 100, 2),
      total_ht: ht,
      total_ttc: ttc,
    },
  ];
}
