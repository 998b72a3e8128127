// What a quote has been invoiced so far, which invoicing step is open next, and the lines of the
// deposit and final invoices.
import { fromCents, isPricedLine, newId, num, roundTo, toCents, type Devis, type Facture, type FactureSousType, type Ligne, type Profil } from '../../core';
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

/** The single line of a deposit invoice: a share of the quote's HT and of its TTC. */
export function depositLine(devis: Devis, rate: number): Ligne {
  const ht = roundHalfUp((num(devis.sous_total_ht) * rate) / 100);
  const ttc = roundHalfUp((num(devis.total_ttc) * rate) / 100);
  return {
    id: newId(),
    type: 'ligne',
    description: `Acompte de ${rate}% sur devis ${devis.numero} - ${devis.titre}`,
    quantite: 1,
    unite: 'forfait',
    prix_unitaire_ht: ht,
    taux_tva: firstRate(devis),
    total_ht: ht,
    total_ttc: ttc,
  };
}

/** Every entry of the quote, then a line deducting everything invoiced before. */
export function finalLines(devis: Devis, issued: readonly Facture[]): Ligne[] {
  const u = issued.reduce((s, f) => s + num(f.sous_total_ht), 0);
  const d = issued.reduce((s, f) => s + num(f.total_ttc), 0);
  if (!(u > 0)) return [...devis.lignes];
  const rate = Math.max(0, roundTo((d / u - 1) * 100, 2));
  const n = issued.length;
  const deduction: Ligne = {
    id: newId(),
    type: 'ligne',
    description: `Déduction des acomptes/situations déjà facturés (${n} facture${n > 1 ? 's' : ''})`,
    quantite: 1,
    unite: 'forfait',
    prix_unitaire_ht: -u,
    taux_tva: rate,
    total_ht: -u,
    total_ttc: roundHalfUp(-d),
  };
  return [...devis.lignes, deduction];
}

/** The quote as the invoice form receives it: its lines replaced and the invoice kind set. */
export interface DevisSource extends Devis {
  sous_type: FactureSousType;
  situation_numero?: number | null;
}

export function depositSource(devis: Devis, profil: Pick<Profil, 'taux_acompte_defaut'> | null | undefined): DevisSource {
  return { ...devis, lignes: [depositLine(devis, depositRate(profil))], sous_type: 'acompte', situation_numero: null };
}

export function finalSource(devis: Devis, issued: readonly Facture[]): DevisSource {
  return { ...devis, lignes: finalLines(devis, issued), sous_type: 'finale', situation_numero: null };
}
