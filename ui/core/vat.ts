// The housing certification that the 5.5 % and 10 % VAT rates require.
import { num } from './money';
import { pricedLines, type LigneInput } from './lines';

export const REDUCED_VAT_MENTION =
  "TVA à taux réduit : le client certifie que les travaux portent sur des locaux à usage d'habitation achevés depuis plus de deux ans et que les travaux sont éligibles au taux réduit applicable.";

const REDUCED_RATES = [5.5, 10];

export function reducedVatRates(lines: readonly LigneInput[]): number[] {
  const found = new Set<number>();
  for (const line of pricedLines(lines)) {
    const rate = num(line.taux_tva);
    if (REDUCED_RATES.includes(rate)) found.add(rate);
  }
  return [...found].sort((a, b) => a - b);
}

function plain(text: string): string {
  return text.toLowerCase().normalize('NFD').replace(/[\u0300-\u036f]/g, '');
}

const NEGATION = /\b(non applicable|pas applicable|ineligible|non eligible|ne sont pas eligible|sans taux reduit)\b/;
const REQUIRED = [/\btva\s+a\s+taux\s+reduit\b/, /\busage\s+d['’ ]habitation\b/, /\bplus\s+de\s+deux\s+ans\b/];

export function hasReducedVatMention(text: string | null | undefined): boolean {
  const t = plain(text ?? '');
  if (NEGATION.test(t)) return false;
  return REQUIRED.every((re) => re.test(t));
}

export interface ReducedVatCompliance {
  rates: number[];
  requiresHousingMention: boolean;
  mentionPresent: boolean;
  mention: string;
  alerts: string[];
}

export function reducedVatCompliance(lines: readonly LigneInput[], text: string | null | undefined): ReducedVatCompliance {
  const rates = reducedVatRates(lines);
  const mentionPresent = hasReducedVatMention(text);
  const alerts: string[] = [];
  if (rates.length > 0) {
    const shown = rates.map((r) => `${String(r)}%`).join(' / ');
    alerts.push(`TVA réduite ${shown} détectée : le client doit certifier les conditions d'application sur le devis ou la facture.`);
    if (!mentionPresent) alerts.push('Mention TVA réduite absente des notes/CGV du document.');
  }
  return { rates, requiresHousingMention: rates.length > 0, mentionPresent, mention: REDUCED_VAT_MENTION, alerts };
}

export function appendReducedVatMention(text: string | null | undefined): string {
  const t = text ?? '';
  if (hasReducedVatMention(t)) return t;
  if (t.trim() === '') return REDUCED_VAT_MENTION;
  return `${t.trim()}\n\n${REDUCED_VAT_MENTION}`;
}
