// The two VAT mentions the document forms add to their notes.
import { isPricedLine, type Ligne } from '../../core';

const ARTICLE_293B = 'TVA non applicable, article 293 B du CGI.';

export function appendArticle293BMention(notes: string | null | undefined): string {
  const n = notes ?? '';
  if (n.toLowerCase().includes('article 293 b')) return n;
  return n === '' ? ARTICLE_293B : `${n}\n${ARTICLE_293B}`;
}

/** True when a saved list needs the 0% mention: options count, the retention line does not. */
export function hasZeroRatePricedLine(lignes: readonly Ligne[]): boolean {
  return lignes.some((l) => isPricedLine(l) && l.est_retenue_garantie !== true && l.id !== 'retenue-garantie' && Number(l.taux_tva) === 0);
}

/** Rates as the reduced-rate box names them: plain numbers with a decimal point, "5.5% / 10%". */
export function reducedRatesLabel(rates: readonly number[]): string {
  return rates.map((r) => `${String(r)}%`).join(' / ');
}
