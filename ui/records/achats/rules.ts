// The purchase form's arithmetic, the labels of the list and the month's figures.
import {
  chiffresPeriode,
  dateInPeriod,
  documentsEncaisses,
  encaisseEntre,
  estAvoir,
  estAchatAutoliquide,
  num,
  roundCents,
  tvaAutoliquidee,
  tvaDuMois,
  type Achat,
  type Facture,
  type Profil,
} from '../../core';
import { parseDecimal } from '../../documents/lines/decimal';
import { errorText, isUnreachable } from '../../kit';

export const ACHAT_CATEGORIES = ['Fournitures', 'Sous-traitance', 'Logiciels', 'Transport', 'Repas', 'Matériel', 'Loyer', 'Autre'] as const;
export const ACHAT_RATES = [20, 10, 5.5, 2.1, 0] as const;

export type TvaMode = 'standard' | 'tva_reelle' | 'autoliquidation' | 'sans_tva';
export const TVA_MODES: readonly { mode: TvaMode; label: string }[] = [
  { mode: 'standard', label: 'TVA calculée au taux' },
  { mode: 'tva_reelle', label: 'TVA réelle de la facture' },
  { mode: 'autoliquidation', label: 'Autoliquidation CA3' },
  { mode: 'sans_tva', label: 'Sans TVA' },
];

export const REGIME_LABELS: Record<string, string> = {
  franchise: 'Franchise en base',
  reel_simplifie: 'Réel simplifié',
  mini_reel: 'Mini-réel',
  reel_normal: 'Réel normal',
};

type ProfilVat = Partial<Pick<Profil, 'franchise_tva' | 'regime_tva' | 'option_tva_debits'>> | null | undefined;

export function regimeLabel(profil: ProfilVat): string {
  const regime = profil?.franchise_tva ? 'franchise' : profil?.regime_tva || 'mini_reel';
  return REGIME_LABELS[regime] ?? regime;
}

/** A typed amount: first comma as decimal point, unreadable as 0, to the cent. */
export function readAmount(text: string, allowNegative = false): number {
  const n = parseDecimal(text) ?? 0;
  return roundCents(allowNegative ? n : Math.max(0, n));
}

/** An amount back in a text field: comma decimals, no trailing zeros. */
export function amountText(value: number): string {
  return String(roundCents(value)).replace('.', ',');
}

export interface AchatForm {
  fournisseur: string;
  date_facture: string;
  numero_facture: string;
  categorie: string;
  mode: TvaMode;
  /** Amount excluding VAT, or the amount paid in reverse charge and without VAT. */
  montant: string;
  taux: number;
  /** Mode tva_reelle: the total paid and the invoice's VAT. */
  ttc: string;
  tva: string;
  tva_deductible: boolean;
  description: string;
  reference_justificatif: string;
  notes: string;
}

export function emptyForm(today: string): AchatForm {
  return {
    fournisseur: '',
    date_facture: today,
    numero_facture: '',
    categorie: 'Fournitures',
    mode: 'standard',
    montant: '',
    taux: 20,
    ttc: '',
    tva: '',
    tva_deductible: true,
    description: '',
    reference_justificatif: '',
    notes: '',
  };
}

export interface Amounts {
  ht: number;
  tva: number;
  ttc: number;
}

export function formAmounts(form: Pick<AchatForm, 'mode' | 'montant' | 'taux' | 'ttc' | 'tva'>): Amounts {
  switch (form.mode) {
    case 'tva_reelle': {
      const ttc = readAmount(form.ttc);
      const tva = readAmount(form.tva);
      return { ht: roundCents(Math.max(0, ttc - tva)), tva, ttc };
    }
    case 'autoliquidation': {
      const paid = readAmount(form.montant);
      return { ht: paid, tva: roundCents((paid * form.taux) / 100), ttc: paid };
    }
    case 'sans_tva': {
      const paid = readAmount(form.montant);
      return { ht: paid, tva: 0, ttc: paid };
    }
    default: {
      const ht = readAmount(form.montant);
      const tva = roundCents((ht * form.taux) / 100);
      return { ht, tva, ttc: roundCents(ht + tva) };
    }
  }
}

/** The first failure of the form, in the order the user reads them; null when it can be saved. */
export function formProblem(form: AchatForm): string | null {
  if (form.fournisseur.trim() === '') return 'Renseigne le fournisseur.';
  if (form.date_facture === '') return 'Renseigne la date de facture.';
  const a = formAmounts(form);
  if (form.mode === 'tva_reelle' && !(a.ttc > 0)) return 'Renseigne le TTC payé.';
  if (form.mode === 'tva_reelle' && a.tva >= a.ttc) return 'La TVA réelle doit être inférieure au TTC.';
  if (!(a.ht > 0)) return 'Le montant HT doit être supérieur à 0.';
  return null;
}

const orUnset = (text: string): string | null => (text.trim() === '' ? null : text.trim());

export type AchatFields = Omit<Achat, 'id' | 'created_at' | 'updated_at'>;

export function achatFromForm(form: AchatForm): AchatFields {
  const a = formAmounts(form);
  return {
    fournisseur: form.fournisseur.trim(),
    categorie: orUnset(form.categorie),
    date_facture: form.date_facture,
    numero_facture: orUnset(form.numero_facture),
    description: orUnset(form.description),
    montant_ht: a.ht,
    taux_tva: form.mode === 'sans_tva' ? 0 : form.taux,
    montant_tva: a.tva,
    montant_ttc: a.ttc,
    tva_deductible: form.tva_deductible && a.tva > 0,
    statut: 'comptabilise',
    reference_justificatif: orUnset(form.reference_justificatif),
    notes: orUnset(form.notes),
  };
}

/** Whether the stored VAT is not the one its rate gives: entered from the invoice itself. */
function tvaSaisie(a: Pick<Achat, 'montant_ht' | 'taux_tva' | 'montant_tva'>): boolean {
  return Math.abs(roundCents((num(a.montant_ht) * num(a.taux_tva)) / 100) - num(a.montant_tva)) > 0.01;
}

/** The way a stored purchase's VAT was entered, worked out from its amounts. */
export function modeOf(a: Achat): TvaMode {
  if (estAchatAutoliquide(a)) return 'autoliquidation';
  if (!(num(a.montant_tva) > 0)) return 'sans_tva';
  if (tvaSaisie(a)) return 'tva_reelle';
  return 'standard';
}

export function formFromAchat(a: Achat): AchatForm {
  const mode = modeOf(a);
  return {
    fournisseur: a.fournisseur,
    date_facture: a.date_facture,
    numero_facture: a.numero_facture ?? '',
    categorie: a.categorie || 'Fournitures',
    mode,
    montant: amountText(mode === 'autoliquidation' ? num(a.montant_ttc) : num(a.montant_ht)),
    taux: num(a.taux_tva),
    ttc: amountText(num(a.montant_ttc)),
    tva: amountText(num(a.montant_tva)),
    tva_deductible: a.tva_deductible,
    description: a.description ?? '',
    reference_justificatif: a.reference_justificatif ?? '',
    notes: a.notes ?? '',
  };
}

/** The form after a change of mode: without VAT the rate goes to 0, back from it to 20. */
export function withMode(form: AchatForm, mode: TvaMode): AchatForm {
  if (mode === 'sans_tva') return { ...form, mode, taux: 0, tva_deductible: false };
  return { ...form, mode, taux: form.taux === 0 ? 20 : form.taux };
}

export function withRate(form: AchatForm, taux: number): AchatForm {
  return { ...form, taux, tva_deductible: taux === 0 ? false : form.tva_deductible };
}

export function vatLabel(a: Achat): string {
  if (estAchatAutoliquide(a)) return 'Autoliquidée';
  if (!(num(a.montant_tva) > 0)) return 'Sans TVA';
  if (tvaSaisie(a)) return 'TVA réelle';
  return `${num(a.taux_tva)}%`;
}

// ---------------------------------------------------------------------------
// The month's figures.

export interface MonthFigures {
  achats: Achat[];
  collectee: number;
  autoliquidee: number;
  deductible: number;
  solde: number;
  achats_ttc: number;
  achats_ht: number;
  encaissees: number;
  ca_ht: number;
  resultat_ht: number;
  tresorerie_ttc: number;
  /** null when nothing was cashed ("-"). */
  taux_marge: number | null;
}

const sum = <T>(items: readonly T[], of: (item: T) => number) => roundCents(items.reduce((acc, x) => acc + of(x), 0));

/**
 * `factures` holds every invoice, so that a cancelled invoice and its credit note net to
 * zero whichever month they fall in.
 */
export function monthFigures(achats: readonly Achat[], factures: readonly Facture[], profil: ProfilVat, mois: string): MonthFigures {
  const ofMonth = achats.filter((a) => dateInPeriod(a.date_facture, mois));
  const franchise = profil?.franchise_tva === true;
  const vat = tvaDuMois(factures, ofMonth, profil, mois);
  const autoliquidee = franchise ? 0 : sum(ofMonth, tvaAutoliquidee);
  const chiffres = chiffresPeriode(factures, [], mois);
  const achats_ht = sum(ofMonth, (a) => num(a.montant_ht));
  const achats_ttc = sum(ofMonth, (a) => num(a.montant_ttc));
  const ca_ht = roundCents(chiffres.ca_encaisse_ht);
  const resultat_ht = roundCents(ca_ht - achats_ht);
  const collectee = roundCents(vat.collectee);
  const deductible = roundCents(vat.deductible);
  return {
    achats: ofMonth,
    collectee,
    autoliquidee,
    deductible,
    solde: roundCents(collectee - deductible),
    achats_ttc,
    achats_ht,
    encaissees: documentsEncaisses(factures, mois).filter((f) => !estAvoir(f)).length,
    ca_ht,
    resultat_ht,
    tresorerie_ttc: roundCents(chiffres.ca_encaisse_ttc - achats_ttc),
    taux_marge: ca_ht > 0 ? Math.round((resultat_ht / ca_ht) * 100) : null,
  };
}

/** The last day of a month "YYYY-MM". */
export function lastDayOf(mois: string): string {
  const [y, m] = mois.split('-').map(Number);
  const d = new Date(Date.UTC(y ?? 1970, m ?? 1, 0)).getUTCDate();
  return `${mois}-${String(d).padStart(2, '0')}`;
}

export interface CashPosition {
  entrees: number;
  sorties: number;
  mouvements: number;
  tresorerie: number;
}

/** Cash from the starting balance at `depuis` (movements of that very day already in it) to the end of the month. */
export function cashPosition(
  depart: number,
  depuis: string,
  achats: readonly Achat[],
  factures: readonly Facture[],
  mois: string,
): CashPosition {
  const fin = lastDayOf(mois);
  const entrees = roundCents(encaisseEntre(factures, depuis, fin));
  const sorties = sum(
    achats.filter((a) => a.statut === 'comptabilise' && a.date_facture > depuis && a.date_facture <= fin),
    (a) => num(a.montant_ttc),
  );
  const mouvements = roundCents(entrees - sorties);
  return { entrees, sorties, mouvements, tresorerie: roundCents(depart + mouvements) };
}

/** The text of a failed save or deletion. */
export function failureText(error: unknown): string {
  if (isUnreachable(error)) return errorText(error);
  if (error instanceof Error) return error.message;
  if (typeof error === 'string') return error;
  if (error != null && typeof error === 'object') {
    const e = error as { message?: unknown; details?: unknown; hint?: unknown };
    const text = [e.message, e.details, e.hint].filter((p) => typeof p === 'string' && p !== '').join(' ');
    if (text !== '') return text;
  }
  return 'Erreur inconnue.';
}
