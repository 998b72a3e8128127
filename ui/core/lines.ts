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
    // What earlier invoices billed is deducted whatever section it follows.
    if (line?.est_deduction === true) return false;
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

/** One VAT rate of a document: its base before tax and its VAT, in euros. */
export interface VatRate {
  taux: number;
  base_ht: number;
  tva: number;
}

function isRetentionLine(line: LigneInput): boolean {
  return line?.est_retenue_garantie === true || line?.id === 'retenue-garantie';
}

/** base × rate / 100 in cents, halves away from zero, read back at 15 digits like toCents. */
function vatCents(baseCents: number, rate: number): number {
  const scaled = Number(((Math.abs(baseCents) * rate) / 100).toPrecision(15));
  const cents = Math.round(scaled);
  return baseCents < 0 ? -cents : cents;
}

interface RateSums {
  base: number;
  /** Base of the lines whose VAT is computed, the others carry theirs. */
  computed: number;
  carried: number;
}

function rateSums(lines: readonly LigneInput[]): Map<number, RateSums> {
  const byRate = new Map<number, RateSums>();
  for (const line of lines) {
    if (isRetentionLine(line)) continue;
    const rate = Math.max(0, num(line?.taux_tva));
    const sums = byRate.get(rate) ?? { base: 0, computed: 0, carried: 0 };
    const ht = toCents(line?.total_ht);
    sums.base += ht;
    if (line?.est_deduction === true) sums.carried += toCents(line?.total_ttc) - ht;
    else sums.computed += ht;
    byRate.set(rate, sums);
  }
  return byRate;
}

/**
 * VAT per rate of the given lines, ascending by rate: the base is the sum of
 * the line HT cents and its VAT is rounded once; a rate whose base and VAT are
 * both 0 is left out.
 */
export function vatBreakdown(lines: readonly LigneInput[]): VatRate[] {
  const out: VatRate[] = [];
  const byRate = rateSums(lines);
  for (const rate of [...byRate.keys()].sort((a, b) => a - b)) {
    const s = byRate.get(rate)!;
    const tva = vatCents(s.computed, rate) + s.carried;
    if (s.base === 0 && tva === 0) continue;
    out.push({ taux: rate, base_ht: fromCents(s.base), tva: fromCents(tva) });
  }
  return out;
}

/** Totals of the given lines: HT in cents, VAT per rate, TTC = HT + VAT. */
export function sumLineTotals(lines: readonly LigneInput[]): DocumentTotals {
  let ht = 0;
  let tva = 0;
  for (const [rate, s] of rateSums(lines)) {
    ht += s.base;
    tva += vatCents(s.computed, rate) + s.carried;
  }
  return { sous_total_ht: fromCents(ht), total_tva: fromCents(tva), total_ttc: fromCents(ht + tva) };
}

/** The VAT breakdown of a document: its priced lines that are not options. */
export function documentVat(lines: readonly LigneInput[]): VatRate[] {
  return vatBreakdown(nonOptionPricedLines(lines));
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
