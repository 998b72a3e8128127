// A progress invoice (facture de situation): what each quote line may still bill, and the lines
// and totals billed at the chosen progress.
import { computeDocumentTotals, fromCents, isPricedLine, toCents, newId, num, optionMembership, type Devis, type Facture, type Ligne } from '../../core';
import { depositTakeBack } from './quoteInvoicing';
import { retenueAmount, retenueLine, roundHalfUp } from './retenue';

export type GlobalMode = 'actuel' | 'cumule';

function readable(value: unknown): number {
  const n = typeof value === 'number' ? value : Number(String(value ?? '').replace(',', '.'));
  return Number.isFinite(n) ? n : 0;
}

/** A typed current progress held within 0 … 100 − previous; unreadable is 0. */
export function clampCurrent(value: unknown, previous: number): number {
  return Math.min(Math.max(0, 100 - previous), Math.max(0, readable(value)));
}

/** A typed cumulative progress turned into the current one. */
export function currentFromCumulative(value: unknown, previous: number): number {
  return clampCurrent(readable(value) - previous, previous);
}

export function cumulative(previous: number, current: number): number {
  return Math.min(100, previous + current);
}

/** A typed retention rate of the dialog: 0 … 5, unreadable is 0. */
export function clampSituationRate(value: unknown): number {
  return Math.min(5, Math.max(0, readable(value)));
}

/** "Appliquer": the global progress on every priced line that is not optional. */
export function applyGlobal(
  devis: Pick<Devis, 'lignes'>,
  previous: Record<string, number>,
  current: Record<string, number>,
  global: unknown,
  mode: GlobalMode,
): Record<string, number> {
  const g = readable(global);
  const options = optionMembership(devis.lignes);
  const next = { ...current };
  for (const l of devis.lignes) {
    if (!isPricedLine(l) || options[l.id]) continue;
    const p = previous[l.id] ?? 0;
    next[l.id] = clampCurrent(mode === 'actuel' ? g : g - p, p);
  }
  return next;
}

/**
 * What this invoice bills of a line: the cumulative share less the share
 * billed before, each rounded, so that successive invoices add up to the
 * line exactly and never to a cent more.
 */
export function situationAmount(line: Pick<Ligne, 'total_ht'>, current: number, previous = 0): number {
  const total = num(line.total_ht);
  const share = (percent: number) => roundHalfUp((total * percent) / 100);
  return fromCents(toCents(share(cumulative(previous, current))) - toCents(share(previous)));
}

export interface SituationTotals {
  ht: number;
  tva: number;
  ttc: number;
  retenue: number;
}

export interface BuiltSituation {
  lignes: Ligne[];
  totals: SituationTotals;
}

export function buildSituation(
  devis: Devis,
  previous: Record<string, number>,
  current: Record<string, number>,
  retenue: { on: boolean; rate: number },
  issued: readonly Facture[] = [],
): BuiltSituation {
  const options = optionMembership(devis.lignes);
  const lignes: Ligne[] = [];
  const billed: Ligne[] = [];
  for (const l of devis.lignes) {
    if (!isPricedLine(l)) {
      lignes.push(l);
      continue;
    }
    if (options[l.id]) {
      const { source_ligne_id: _s, avt_actuel: _a, avt_cumul: _c, ...rest } = l;
      lignes.push({ ...rest, total_ht: 0, total_ttc: 0 });
      continue;
    }
    const p = previous[l.id] ?? 0;
    const c = clampCurrent(current[l.id] ?? 0, p);
    const total_ht = situationAmount(l, c, p);
    const rate = num(l.taux_tva);
    const line: Ligne = {
      ...l,
      id: newId(),
      source_ligne_id: l.source_ligne_id || l.id,
      avt_actuel: c,
      avt_cumul: cumulative(p, c),
      total_ht,
      total_ttc: roundHalfUp(total_ht * (1 + rate / 100)),
    };
    lignes.push(line);
    billed.push(line);
  }
  const hasProgress = billed.some((l) => l.total_ht !== 0);
  if (hasProgress) lignes.push(...depositTakeBack(devis, issued, billed));
  // Totals from the line cents with VAT per rate, as every document.
  const { sous_total_ht: ht, total_tva: tva, total_ttc: ttc } = computeDocumentTotals(lignes);
  const held = retenueAmount(ttc, retenue.on, retenue.rate);
  if (held > 0) lignes.push(retenueLine(clampSituationRate(retenue.rate), held, newId()));
  return { lignes, totals: { ht, tva, ttc, retenue: held } };
}
