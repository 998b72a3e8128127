// The invoice form's fields, derived figures, checks and save, apart from the dialog that shows them.
import {
  checkInvoice,
  casTvaClientProblem,
  computeDocumentTotals,
  defaultCasTva,
  linesForCasTva,
  zeroRateCallsForArticle293B,
  type CasTva,
  type NatureOperation,
  dbCreateFacture,
  dbUpdateFacture,
  newId,
  nowIso,
  nonOptionPricedLines,
  reducedVatCompliance,
  type Acompte,
  type Client,
  type Facture,
  type FactureInput,
  type FactureStatut,
  type Ligne,
  type Profil,
} from '../../core';
import { appendArticle293BMention, hasZeroRatePricedLine } from '../lines';
import { addDays } from '../quotes/formRules';
import type { DevisSource } from './quoteInvoicing';
import { clampRetenueRate, linesWithRetenue, netToPay, receivedDeposits, retenueAmount, splitRetenue } from './retenue';

export const MODES_PAIEMENT = ['Virement bancaire', 'Cheque', 'Especes', 'Carte bancaire'] as const;
const DEFAULT_MODE = 'Virement bancaire';

export interface FactureFormValues {
  clientId: string;
  titre: string;
  date_echeance: string;
  mode_paiement: string;
  bon_commande: string;
  chantierId: string;
  penalites_retard: string;
  cgv: string;
  notes: string;
  lignes: Ligne[];
  acomptes: Acompte[];
  retenueOn: boolean;
  retenueTaux: number;
  casTva: CasTva;
  natureOperation: NatureOperation;
}

type ProfilDefaults =
  | (Pick<Profil, 'penalites_retard_defaut' | 'cgv_defaut'> & Partial<Pick<Profil, 'franchise_tva' | 'nature_operation_defaut'>>)
  | null
  | undefined;

export function initialFactureValues(
  facture: Facture | null | undefined,
  source: DevisSource | null | undefined,
  profil: ProfilDefaults,
  today: string,
): FactureFormValues {
  const penalites = profil?.penalites_retard_defaut ?? '';
  const cgvDefault = profil?.cgv_defaut ?? '';
  // The invoice keeps its case; one made from a quote takes the quote's.
  const doc = facture ?? source;
  const casTva = (facture && !source ? facture.cas_tva : source?.cas_tva) ?? defaultCasTva(null, profil);
  const natureOperation = doc?.nature_operation ?? profil?.nature_operation_defaut ?? 'services';
  if (source) {
    const split = splitRetenue(source.lignes ?? []);
    return {
      clientId: source.client_id ?? '',
      titre: source.titre ?? '',
      date_echeance: addDays(today, 30),
      mode_paiement: source.conditions_paiement || DEFAULT_MODE,
      bon_commande: '',
      chantierId: source.chantier_id ?? '',
      penalites_retard: penalites,
      cgv: source.cgv || cgvDefault,
      notes: source.notes ?? '',
      lignes: split.lignes,
      acomptes: source.acomptes ?? [],
      retenueOn: split.on,
      retenueTaux: split.rate,
      casTva,
      natureOperation,
    };
  }
  if (facture) {
    const split = splitRetenue(facture.lignes ?? []);
    return {
      clientId: facture.client_id ?? '',
      titre: facture.titre ?? '',
      date_echeance: facture.date_echeance || addDays(today, 30),
      mode_paiement: facture.mode_paiement || DEFAULT_MODE,
      bon_commande: facture.bon_commande ?? '',
      chantierId: facture.chantier_id ?? '',
      penalites_retard: facture.penalites_retard || penalites,
      cgv: facture.cgv || cgvDefault,
      notes: facture.notes ?? '',
      lignes: split.lignes,
      acomptes: facture.acomptes ?? [],
      retenueOn: split.on,
      retenueTaux: split.rate,
      casTva,
      natureOperation,
    };
  }
  return {
    clientId: '',
    titre: '',
    date_echeance: addDays(today, 30),
    mode_paiement: DEFAULT_MODE,
    bon_commande: '',
    chantierId: '',
    penalites_retard: penalites,
    cgv: cgvDefault,
    notes: '',
    lignes: [],
    acomptes: [],
    retenueOn: false,
    retenueTaux: 5,
    casTva,
    natureOperation,
  };
}

/** The issue date the form shows: the stored one once issued, else today. */
export function shownIssueDate(facture: Facture | null | undefined, today: string): string {
  if (facture && facture.statut !== 'brouillon' && facture.date_emission) return facture.date_emission.slice(0, 10);
  return today;
}

export interface FactureFigures {
  sous_total_ht: number;
  total_tva: number;
  total_ttc: number;
  retenue: number;
  received: number;
  net: number;
}

export function factureFigures(values: Pick<FactureFormValues, 'lignes' | 'acomptes' | 'retenueOn' | 'retenueTaux'>): FactureFigures {
  const totals = computeDocumentTotals(values.lignes);
  const retenue = retenueAmount(totals.total_ttc, values.retenueOn, values.retenueTaux);
  const received = receivedDeposits(values.acomptes);
  return { ...totals, retenue, received, net: netToPay(totals.total_ttc, retenue, received) };
}

export function newFactureAcompte(totalTtc: number): Acompte {
  return { id: newId(), label: 'Acompte a la commande', pourcentage: 30, montant_ttc: (totalTtc * 30) / 100, statut: 'en_attente' };
}

export function withAcomptePercentage(a: Acompte, pourcentage: number, totalTtc: number): Acompte {
  return { ...a, pourcentage, montant_ttc: (totalTtc * pourcentage) / 100 };
}

export interface FactureReview {
  blocking: string[];
  alerts: string[];
}

export function reviewFacture(
  values: FactureFormValues,
  context: { client: Client | null; profil: Profil | null | undefined; issueDate: string; source: DevisSource | null | undefined },
): FactureReview {
  const check = checkInvoice({
    client: context.client,
    profil: context.profil,
    titre: values.titre,
    lignes: nonOptionPricedLines(values.lignes),
    dateEmission: context.issueDate,
    dateEcheance: values.date_echeance,
    modePaiement: values.mode_paiement,
    notes: values.notes,
    cgv: values.cgv,
  });
  const alerts = [...check.alertes];
  if (context.source && (context.source.chantier_id ?? '') !== values.chantierId) alerts.push('Chantier different du devis source.');
  alerts.push(...reducedVatCompliance(values.lignes, `${values.notes}\n${values.cgv}`).alerts);
  const caseProblem = casTvaClientProblem(values.casTva, context.client);
  if (caseProblem) alerts.push(caseProblem);
  return { blocking: check.erreurs, alerts };
}

export function blockingMessage(blocking: readonly string[]): string {
  return `Impossible d'emettre la facture :\n\n${blocking.map((b) => `- ${b}`).join('\n')}`;
}

export interface SaveContext {
  existing: Facture | null | undefined;
  source: DevisSource | null | undefined;
  /** The status the button asks for; none means the edited invoice's status, else "emise". */
  statut?: FactureStatut;
  shownIssueDate: string;
  today: string;
  blocking: readonly string[];
  /** The new invoice's id, made once per form, so that a retry never issues twice. */
  id?: string;
}

/** What stops a save, checked in order; null when it may go ahead. */
export function saveRefusal(values: FactureFormValues, context: Pick<SaveContext, 'statut' | 'blocking'>): string | null {
  if (values.clientId === '') return 'Selectionnez un client';
  if (context.statut !== 'brouillon' && context.blocking.length > 0) return blockingMessage(context.blocking);
  return null;
}

/** The record a save writes, without the backend's own fields. */
export function factureToSave(values: FactureFormValues, context: SaveContext): FactureInput {
  const statut: FactureStatut = context.statut ?? context.existing?.statut ?? 'emise';
  const draft = statut === 'brouillon';
  // Lines fit the case whatever was typed after choosing it.
  const fitted = linesForCasTva(values.lignes, values.casTva);
  const totals = computeDocumentTotals(fitted);
  const lignes = linesWithRetenue(fitted, values.retenueOn, clampRetenueRate(values.retenueTaux), totals.total_ttc);
  const notes =
    hasZeroRatePricedLine(lignes) && zeroRateCallsForArticle293B(values.casTva)
      ? appendArticle293BMention(values.notes)
      : values.notes;
  const record: FactureInput = {
    client_id: values.clientId,
    titre: values.titre,
    lignes,
    sous_total_ht: totals.sous_total_ht,
    total_tva: totals.total_tva,
    total_ttc: totals.total_ttc,
    statut,
    date_emission: draft ? context.shownIssueDate : context.today,
    date_echeance: values.date_echeance,
    mode_paiement: values.mode_paiement,
    penalites_retard: values.penalites_retard,
    cgv: values.cgv,
    notes,
    acomptes: values.acomptes,
    cas_tva: values.casTva,
    nature_operation: values.natureOperation,
  };
  if (values.bon_commande !== '') record.bon_commande = values.bon_commande;
  if (values.chantierId !== '') record.chantier_id = values.chantierId;
  if (!context.existing && context.source) {
    record.devis_id = context.source.id;
    record.devis_numero = context.source.numero;
    record.sous_type = context.source.sous_type ?? null;
    record.situation_numero = context.source.situation_numero ?? null;
  }
  return record;
}

export async function saveFacture(values: FactureFormValues, context: SaveContext): Promise<Facture> {
  const record = factureToSave(values, context);
  if (context.existing) {
    const { bon_commande: _b, chantier_id: _c, ...kept } = context.existing;
    return dbUpdateFacture({ ...kept, ...record, id: context.existing.id, updated_at: nowIso() });
  }
  return dbCreateFacture({ ...record, id: context.id });
}
