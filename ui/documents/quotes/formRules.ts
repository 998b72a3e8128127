// The quote form's fields, its checks and its save, apart from the dialog that shows them.
import {
  checkQuote,
  computeDocumentTotals,
  defaultCasTva,
  linesForCasTva,
  zeroRateCallsForArticle293B,
  type CasTva,
  type NatureOperation,
  dbCreateChantier,
  dbCreateDevis,
  dbUpdateDevis,
  isUuid,
  newId,
  nowIso,
  reducedVatCompliance,
  scoreDevis,
  type Acompte,
  type Chantier,
  type Client,
  type Devis,
  type DevisStatut,
  type Ligne,
  type Profil,
} from '../../core';
import { appendArticle293BMention, hasZeroRatePricedLine } from '../lines';

export type ChantierMode = 'none' | 'existing' | 'new';

export interface DevisFormValues {
  clientId: string;
  chantierMode: ChantierMode;
  chantierId: string;
  newChantierNom: string;
  newChantierAdresse: string;
  newChantierDebut: string;
  titre: string;
  date_emission: string;
  date_validite: string;
  conditions_paiement: string;
  cgv: string;
  notes: string;
  lignes: Ligne[];
  acomptes: Acompte[];
  casTva: CasTva;
  natureOperation: NatureOperation;
}

const pad2 = (n: number) => String(n).padStart(2, '0');

/** A local calendar date as "yyyy-MM-dd". */
export function localDay(date: Date): string {
  return `${date.getFullYear()}-${pad2(date.getMonth() + 1)}-${pad2(date.getDate())}`;
}

export function addDays(day: string, days: number): string {
  const [y = 0, m = 1, d = 1] = day.split('-').map(Number);
  return localDay(new Date(y, m - 1, d + days));
}

export function initialFormValues(devis: Devis | null | undefined, profil: Profil | null | undefined, today: string): DevisFormValues {
  const conditionsDefault = profil?.conditions_paiement_defaut ?? '';
  const cgvDefault = profil?.cgv_defaut ?? '';
  const natureOperation = devis?.nature_operation ?? profil?.nature_operation_defaut ?? 'services';
  const casTva = devis?.cas_tva ?? defaultCasTva(null, profil);
  if (!devis) {
    return {
      clientId: '',
      chantierMode: 'none',
      chantierId: '',
      newChantierNom: '',
      newChantierAdresse: '',
      newChantierDebut: today,
      titre: '',
      date_emission: today,
      date_validite: addDays(today, 30),
      conditions_paiement: conditionsDefault,
      cgv: cgvDefault,
      notes: '',
      lignes: [],
      acomptes: [],
      casTva,
      natureOperation,
    };
  }
  return {
    clientId: devis.client_id ?? '',
    chantierMode: devis.chantier_id ? 'existing' : 'none',
    chantierId: devis.chantier_id ?? '',
    newChantierNom: devis.titre ?? '',
    newChantierAdresse: '',
    newChantierDebut: today,
    titre: devis.titre ?? '',
    date_emission: (devis.date_emission ?? '').slice(0, 10),
    date_validite: devis.date_validite ? devis.date_validite.slice(0, 10) : addDays(today, 30),
    conditions_paiement: devis.conditions_paiement || conditionsDefault,
    cgv: devis.cgv || cgvDefault,
    notes: devis.notes ?? '',
    lignes: devis.lignes ?? [],
    acomptes: devis.acomptes ?? [],
    casTva,
    natureOperation,
  };
}

/** Whole days from issue to validity, never below 0. */
export function validityDays(dateEmission: string, dateValidite: string): number {
  const a = Date.parse(`${dateEmission}T00:00:00Z`);
  const b = Date.parse(`${dateValidite}T00:00:00Z`);
  if (Number.isNaN(a) || Number.isNaN(b)) return 0;
  return Math.max(0, Math.round((b - a) / 86_400_000));
}

const unique = (items: readonly string[]) => [...new Set(items)];

export interface QuoteReview {
  score: number;
  blocking: string[];
  alerts: string[];
}

export function reviewQuote(
  values: DevisFormValues,
  client: Client | null | undefined,
  profil: Profil | null | undefined,
  tauxMargeMin: number,
): QuoteReview {
  const chantierId = values.chantierMode === 'none' ? null : values.chantierMode === 'new' ? 'new' : values.chantierId || null;
  const scored = scoreDevis({
    client,
    profil,
    titre: values.titre,
    lignes: values.lignes,
    dateEmission: values.date_emission,
    dateValidite: values.date_validite,
    conditions: values.conditions_paiement,
    cgv: values.cgv,
    chantierId,
    tauxMargeMin,
  });
  const checked = checkQuote({
    client,
    profil,
    titre: values.titre,
    lignes: values.lignes,
    dateEmission: values.date_emission,
    dateValidite: values.date_validite,
    conditions: values.conditions_paiement,
    notes: values.notes,
    cgv: values.cgv,
  });
  const vat = reducedVatCompliance(values.lignes, `${values.notes}\n${values.cgv}`);
  return {
    score: scored.score,
    blocking: unique([...scored.erreurs, ...checked.erreurs]),
    alerts: unique([...scored.alertes, ...checked.alertes, ...vat.alerts]),
  };
}

export function scoreVerdict(score: number): string {
  if (score >= 85) return 'Pret a envoyer';
  if (score >= 65) return 'A verifier avant envoi';
  return 'A corriger avant validation';
}

export type FaultyField = 'client' | 'titre' | 'acomptes';

/** Fields the main button requires; the draft button skips them. */
export function faultyFields(values: DevisFormValues): FaultyField[] {
  const faults: FaultyField[] = [];
  if (values.clientId === '') faults.push('client');
  if (values.titre.trim() === '') faults.push('titre');
  if (values.acomptes.some((a) => !(Number(a.pourcentage) >= 0 && Number(a.pourcentage) <= 100))) faults.push('acomptes');
  return faults;
}

/** The first refusal of a save, in the order the form checks them; null when it may go on. */
export function saveRefusal(values: DevisFormValues, draft: boolean, blocking: readonly string[]): string | null {
  if (values.clientId === '') return 'Selectionnez un client';
  if (!isUuid(values.clientId))
    return "Le client selectionne n'a pas un identifiant valide. Rechargez la page puis re-selectionnez le client.";
  if (values.chantierMode === 'new' && values.newChantierNom.trim() === '' && values.titre.trim() === '')
    return 'Renseignez un objet de devis ou un nom de chantier.';
  if (!draft && blocking.length > 0) return `Impossible de valider le devis :\n\n${blocking.map((b) => `- ${b}`).join('\n')}`;
  return null;
}

export interface SaveContext {
  existing: Devis | null | undefined;
  draft: boolean;
  client: Client | null | undefined;
  /** Called with a work site created on the way, before the quote is written. */
  onChantierCreated: (chantier: Chantier) => void;
  /** The new quote's id, made once per form, so that a retry never creates two. */
  id?: string;
}

/** The deposit of the schedule's "add" button, on the current total. */
export function newAcompte(totalTtc: number): Acompte {
  return { id: newId(), label: 'Acompte a la commande', pourcentage: 30, montant_ttc: (totalTtc * 30) / 100, statut: 'en_attente' };
}

export function withPercentage(acompte: Acompte, entry: string, totalTtc: number): Acompte {
  const p = Number(entry.replace(',', '.'));
  const pourcentage = Number.isFinite(p) && entry.trim() !== '' ? p : 0;
  return { ...acompte, pourcentage, montant_ttc: (totalTtc * pourcentage) / 100 };
}

async function resolveChantier(values: DevisFormValues, ctx: SaveContext, sousTotalHt: number): Promise<string | null> {
  if (values.chantierMode === 'none') return null;
  if (values.chantierMode === 'existing') {
    if (values.chantierId === '') return null;
    if (!isUuid(values.chantierId))
      throw new Error("Le chantier selectionne n'a pas un identifiant valide. Rechargez la page puis re-selectionnez le chantier.");
    return values.chantierId;
  }
  const nom = (values.newChantierNom || values.titre || 'Nouveau chantier').trim();
  const chantier = await dbCreateChantier({
    nom,
    client_id: values.clientId,
    adresse: values.newChantierAdresse.trim() || ctx.client?.adresse || null,
    description: `Chantier cree depuis le devis "${values.titre || nom}".`,
    statut: 'en_attente',
    date_debut: values.newChantierDebut || undefined,
    date_fin_prevue: values.date_validite || undefined,
    budget_ht: sousTotalHt,
    depenses_ht: 0,
    notes: '',
  });
  ctx.onChantierCreated(chantier);
  return chantier.id;
}

/** Writes the quote after the refusals have passed; returns the backend's record. */
export async function saveDevisForm(values: DevisFormValues, ctx: SaveContext): Promise<Devis> {
  // Lines fit the case whatever was typed after choosing it.
  const fitted = linesForCasTva(values.lignes, values.casTva);
  const totals = computeDocumentTotals(fitted);
  const chantierId = await resolveChantier(values, ctx, totals.sous_total_ht);
  const lignes = fitted.map((l) => (l.id ? l : { ...l, id: newId() }));
  const notes =
    hasZeroRatePricedLine(lignes) && zeroRateCallsForArticle293B(values.casTva)
      ? appendArticle293BMention(values.notes)
      : values.notes;
  const chosen: DevisStatut | undefined = ctx.draft ? 'brouillon' : undefined;
  const fields = {
    client_id: values.clientId,
    titre: values.titre,
    lignes,
    ...totals,
    date_emission: values.date_emission,
    date_validite: values.date_validite,
    conditions_paiement: values.conditions_paiement,
    cgv: values.cgv,
    notes,
    acomptes: values.acomptes,
    cas_tva: values.casTva,
    nature_operation: values.natureOperation,
  };
  const { existing } = ctx;
  if (existing) {
    const statut: DevisStatut = chosen ?? (existing.statut === 'brouillon' ? 'cree' : existing.statut);
    return dbUpdateDevis({ ...existing, ...fields, chantier_id: chantierId ?? undefined, statut, updated_at: nowIso() });
  }
  return dbCreateDevis({ ...fields, id: ctx.id, chantier_id: chantierId, statut: chosen ?? 'cree' });
}
