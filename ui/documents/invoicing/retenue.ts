// Retention (retenue de garantie), deposits received and the net amount to pay of an invoice.
import { num, type Acompte, type Ligne } from '../../core';

export const RETENUE_LINE_ID = 'retenue-garantie';
export const RETENUE_MAX = 5;

/** Cents, halves towards plus infinity; the product by 100 is read back at 15 digits so 0.615 counts as written. */
export function roundHalfUp(amount: number): number {
  const scaled = Number((num(amount) * 100).toPrecision(15));
  return Math.floor(scaled + 0.5) / 100 + 0;
}

/** A typed retention rate held within 0 … 5. */
export function clampRetenueRate(rate: number): number {
  const r = num(rate);
  return Math.min(RETENUE_MAX, Math.max(0, r));
}

export function retenueAmount(totalTtc: number, on: boolean, rate: number): number {
  if (!on) return 0;
  return roundHalfUp((num(totalTtc) * clampRetenueRate(rate)) / 100);
}

export function receivedDeposits(acomptes: readonly Acompte[]): number {
  return acomptes.filter((a) => a.statut === 'recu').reduce((sum, a) => sum + num(a.montant_ttc), 0);
}

export function netToPay(totalTtc: number, retenue: number, received: number): number {
  return Math.max(0, num(totalTtc) - retenue - received);
}

export function isRetenueLine(ligne: Pick<Ligne, 'id' | 'est_retenue_garantie'>): boolean {
  return ligne.est_retenue_garantie === true || ligne.id === RETENUE_LINE_ID;
}

/** The retention line carried after the lines; its totals are 0 so the stored totals stay the full amount. */
export function retenueLine(rate: number, amount: number, id: string = RETENUE_LINE_ID): Ligne {
  return {
    id,
    type: 'ligne',
    description: `Retenue de garantie ${rate}%`,
    quantite: 1,
    unite: 'forfait',
    prix_unitaire_ht: 0,
    taux_tva: 0,
    total_ht: 0,
    total_ttc: 0,
    est_retenue_garantie: true,
    retenue_garantie_taux: rate,
    retenue_garantie_montant: amount,
  };
}

/** The editable lines and the retention settings found in stored lines. */
export function splitRetenue(lignes: readonly Ligne[]): { lignes: Ligne[]; on: boolean; rate: number } {
  const line = lignes.find(isRetenueLine);
  const rate = line && line.retenue_garantie_taux != null ? clampRetenueRate(line.retenue_garantie_taux) : RETENUE_MAX;
  return { lignes: lignes.filter((l) => !isRetenueLine(l)), on: line != null, rate };
}

/** The lines to store: the form's lines, then the retention line when it holds back something. */
export function linesWithRetenue(lignes: readonly Ligne[], on: boolean, rate: number, totalTtc: number): Ligne[] {
  const amount = retenueAmount(totalTtc, on, rate);
  return amount > 0 ? [...lignes, retenueLine(clampRetenueRate(rate), amount)] : [...lignes];
}
