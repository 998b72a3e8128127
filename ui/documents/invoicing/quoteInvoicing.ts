// What a quote has been invoiced so far, which invoicing step is open next, and the lines of the
// deposit and final invoices.
import { documentVat, fromCents, isPricedLine, linesOrSummaryLine, newId, num, toCents, type Devis, type Facture, type FactureSousType, type Ligne, type Profil } from '../../core';
import { issuedInvoices } from '../quotes/derived';
import { roundHalfUp } from './retenue';

export interface QuoteInvoicing {
  issued: Facture[];
  invoicedTtc: number;
  invoicedHt: number;
  balanceTtc: number;
  remainingHt: number;
  acomptes: number;
  situations: number;
  nextSituation: number;
  finalExists: boolean;
  /** Highest cumulative progress billed so far, by quote line id. */
  previous: Record<string, number>;
  /** Mean previous progress over the priced lines, whole percent. */
  avancement: number;
}

export function depositRate(profil: Pick<Profil, 'taux_acompte_defaut'> | null | undefined): number {
  const r = profil?.taux_acompte_defaut;
  return r != null && Number.isFinite(Number(r)) ? Number(r) : 30;
}

/** The previous progress of every quote line, read from the issued progress invoices. */
export function previousProgress(devis: Pick<Devis, 'lignes'>, issued: readonly Facture[]): Record<string, number> {
  const ids = new Set(devis.lignes.map((l) => l.id));
  const previous: Record<string, number> = {};
  for (const f of issued) {
    if (f.sous_type !== 'situation') continue;
    for (const line of f.lignes ?? []) {
      if (line.avt_cumul == null) continue;
      let owner = line.id;
      if (line.source_ligne_id && ids.has(line.source_ligne_id)) owner = line.source_ligne_id;
      else {
        const same = devis.lignes.find((q) => q.description === line.description);
        if (same) owner = same.id;
      }
      previous[owner] = Math.max(previous[owner] ?? 0, num(line.avt_cumul));
    }
  }
  return previous;
}

export function quoteInvoicing(devis: Devis, factures: readonly Facture[]): QuoteInvoicing {
  const issued = issuedInvoices(devis.id, factures);
  // Sums in whole cents, so that a balance of exactly 0.01 € is not read as 0.0100000002.
  const ttcCents = issued.reduce((s, f) => s + toCents(f.total_ttc), 0);
  const htCents = issued.reduce((s, f) => s + toCents(f.sous_total_ht), 0);
  const invoicedTtc = fromCents(ttcCents);
  const invoicedHt = fromCents(htCents);
  const count = (t: FactureSousType) => issued.filter((f) => f.sous_type === t).length;
  const previous = previousProgress(devis, issued);
  const priced = devis.lignes.filter((l) => isPricedLine(l));
  const avancement = priced.length === 0 ? 0 : Math.round(priced.reduce((s, l) => s + (previous[l.id] ?? 0), 0) / priced.length);
  return {
    issued,
    invoicedTtc,
    invoicedHt,
    balanceTtc: fromCents(toCents(devis.total_ttc) - ttcCents),
    remainingHt: fromCents(toCents(devis.sous_total_ht) - htCents),
    acomptes: count('acompte'),
    situations: count('situation'),
    nextSituation: count('situation') + 1,
    finalExists: issued.some((f) => f.sous_type === 'finale'),
    previous,
    avancement,
  };
}

export interface Choice {
  available: boolean;
  text: string;
}

export interface Choices {
  /** The deposit is offered only before any issued invoice. */
  acompte: boolean;
  situation: Choice;
  finale: Choice;
}

export function invoicingChoices(devis: Devis, state: QuoteInvoicing, formatEuro: (n: number) => string): Choices {
  const priced = devis.lignes.filter((l) => isPricedLine(l));
  const allDone = priced.length > 0 && priced.every((l) => (state.previous[l.id] ?? 0) >= 100);
  const situationOpen = !allDone && !state.finalExists;
  const finaleOpen = !state.finalExists && state.remainingHt > 0.01;
  return {
    acompte: state.issued.length === 0,
    situation: {
      available: situationOpen,
      text: situationOpen
        ? "Facturation selon l'avancement des travaux, ligne par ligne."
        : state.finalExists
          ? 'Une facture finale existe deja pour ce devis.'
          : 'Toutes les lignes sont deja avancees a 100%.',
    },
    finale: {
      available: finaleOpen,
      text: finaleOpen
        ? state.issued.length > 0
          ? `Solde de ${formatEuro(state.balanceTtc)} a facturer, deductions incluses.`
          : 'Facture complete du devis.'
        : state.finalExists
          ? 'La facture finale a deja ete generee pour ce devis.'
          : 'Aucun solde restant a facturer.',
    },
  };
}

function firstRate(devis: Pick<Devis, 'lignes'>): number {
  const first = devis.lignes[0];
  return first && first.taux_tva != null && Number.isFinite(Number(first.taux_tva)) ? Number(first.taux_tva) : 20;
}

/** VAT in cents of a base in cents at a rate, halves away from zero. */
function vatOf(baseCents: number, rate: number): number {
  return toCents(fromCents(baseCents) * (rate / 100));
}

/** "" for a document with one rate, " - TVA 5.5%" for each line when there are several. */
const rateSuffix = (several: boolean, rate: number) => (several ? ` - TVA ${rate}%` : '');

/**
 * The deposit invoice's lines: the share r of the quote's HT at each of its VAT
 * rates, one line per rate, so that the deposit bears the quote's own VAT.
 */
export function depositLines(devis: Devis, rate: number): Ligne[] {
  const rates = documentVat(linesOrSummaryLine(devis)).filter((v) => v.base_ht !== 0);
  const description = `Acompte de ${rate}% sur devis ${devis.numero} - ${devis.titre}`;
  const parts = rates.length > 0 ? rates : [{ taux: firstRate(devis), base_ht: num(devis.sous_total_ht), tva: 0 }];
  const lines = parts.map((v): Ligne => {
    const ht = roundHalfUp((v.base_ht * rate) / 100);
    return {
      id: newId(),
      type: 'ligne',
      description: description + rateSuffix(parts.length > 1, v.taux),
      quantite: 1,
      unite: 'forfait',
      prix_unitaire_ht: ht,
      taux_tva: v.taux,
      total_ht: ht,
      total_ttc: fromCents(toCents(ht) + vatOf(toCents(ht), v.taux)),
    };
  });
  // A rate whose share rounds to nothing gets no line of 0.00.
  const billed = lines.filter((l) => l.total_ht !== 0);
  return billed.length > 0 ? billed : lines.slice(0, 1);
}

/** HT and VAT billed at each rate by the given invoices, in cents. */
export function billedByRate(invoices: readonly Facture[], keep: (line: Ligne) => boolean = () => true): Map<number, { ht: number; tva: number }> {
  const byRate = new Map<number, { ht: number; tva: number }>();
  for (const f of invoices) {
    // A document imported without lines carries its stored VAT as it is.
    const own = Array.isArray(f.lignes) && f.lignes.length > 0;
    const lines = own ? f.lignes : linesOrSummaryLine(f).map((l) => ({ ...l, est_deduction: true }));
    for (const v of documentVat(lines.filter(keep))) {
      const sums = byRate.get(v.taux) ?? { ht: 0, tva: 0 };
      sums.ht += toCents(v.base_ht);
      sums.tva += toCents(v.tva);
      byRate.set(v.taux, sums);
    }
  }
  return byRate;
}

/** A line deducting an amount billed before, carrying the VAT billed with it. */
function deductionLine(description: string, rate: number, htCents: number, tvaCents: number): Ligne {
  return {
    id: newId(),
    type: 'ligne',
    description,
    quantite: 1,
    unite: 'forfait',
    prix_unitaire_ht: fromCents(-htCents),
    taux_tva: rate,
    total_ht: fromCents(-htCents),
    total_ttc: fromCents(-htCents - tvaCents),
    est_deduction: true,
  };
}

/**
 * Every entry of the quote, then, for each VAT rate, a line deducting the HT
 * and the VAT invoiced before at that rate: the final invoice brings the quote
 * exactly to its total, VAT included.
 */
export function finalLines(devis: Devis, issued: readonly Facture[]): Ligne[] {
  const byRate = [...billedByRate(issued)].filter(([, v]) => v.ht !== 0 || v.tva !== 0).sort(([a], [b]) => a - b);
  if (byRate.length === 0) return [...devis.lignes];
  const n = issued.length;
  const description = `Déduction des acomptes/situations déjà facturés (${n} facture${n > 1 ? 's' : ''})`;
  const deductions = byRate.map(([rate, v]) => deductionLine(description + rateSuffix(byRate.length > 1, rate), rate, v.ht, v.tva));
  return [...devis.lignes, ...deductions];
}

/**
 * The lines by which a progress invoice takes back the deposit, in proportion
 * to the progress billed so far at each rate, so that deposit and progress
 * invoices together never bill more than the quote. `billed` are the priced
 * lines this progress invoice bills.
 */
export function depositTakeBack(devis: Devis, issued: readonly Facture[], billed: readonly Ligne[]): Ligne[] {
  const deposits = billedByRate(issued.filter((f) => f.sous_type === 'acompte'));
  if (deposits.size === 0) return [];
  const situations = issued.filter((f) => f.sous_type === 'situation');
  const progressed = billedByRate(situations, (l) => l.est_deduction !== true);
  const takenBack = billedByRate(situations, (l) => l.est_deduction === true);
  const current = billedByRate([{ lignes: billed } as unknown as Facture]);
  const quoteRates = new Map(documentVat(linesOrSummaryLine(devis)).map((v) => [v.taux, toCents(v.base_ht)]));
  const several = deposits.size > 1;
  const lines: Ligne[] = [];
  for (const [rate, deposit] of [...deposits].sort(([a], [b]) => a - b)) {
    const quoteHt = quoteRates.get(rate) ?? 0;
    if (quoteHt === 0) continue;
    const done = (progressed.get(rate)?.ht ?? 0) + (current.get(rate)?.ht ?? 0);
    const share = Math.min(1, Math.max(0, done / quoteHt));
    const ht = toCents(fromCents(deposit.ht) * share) + (takenBack.get(rate)?.ht ?? 0);
    const tva = toCents(fromCents(deposit.tva) * share) + (takenBack.get(rate)?.tva ?? 0);
    if (ht === 0 && tva === 0) continue;
    lines.push(deductionLine(`Reprise de l'acompte au prorata de l'avancement${rateSuffix(several, rate)}`, rate, ht, tva));
  }
  return lines;
}

/** The quote as the invoice form receives it: its lines replaced and the invoice kind set. */
export interface DevisSource extends Devis {
  sous_type: FactureSousType;
  situation_numero?: number | null;
}

export function depositSource(devis: Devis, profil: Pick<Profil, 'taux_acompte_defaut'> | null | undefined): DevisSource {
  return { ...devis, lignes: depositLines(devis, depositRate(profil)), sous_type: 'acompte', situation_numero: null };
}

export function finalSource(devis: Devis, issued: readonly Facture[]): DevisSource {
  return { ...devis, lignes: finalLines(devis, issued), sous_type: 'finale', situation_numero: null };
}
