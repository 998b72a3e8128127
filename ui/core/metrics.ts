// The business rules behind every figure: paid invoices, purchase VAT,
// document margins, quote scores, work-site follow-up and period figures.
import { calendarDay, endsBeforeStart } from './checks';
import { isBlank } from './clients';
import { nonOptionPricedLines, type LigneInput } from './lines';
import { num } from './money';
import type { Achat, Chantier, Client, Devis, Facture, Profil } from './records';

type FactureLike = Pick<Facture, 'statut'> & Partial<Facture>;
type AchatLike = Partial<Achat>;

/** A credit note: it cancels the invoice named in `avoir_de`. */
export function estAvoir(f: Partial<Pick<Facture, 'avoir_de'>>): boolean {
  return !isBlank(f.avoir_de);
}

/** Cancelled by a credit note, even while the store still shows the status it had before. */
export function estAnnulee(f: Partial<Pick<Facture, 'statut' | 'annulee_par'>>): boolean {
  return f.statut === 'annulee' || !isBlank(f.annulee_par);
}

/** An invoice that can still be owed: neither a credit note nor cancelled. */
function peutEtreDue(f: FactureLike): boolean {
  return !estAvoir(f) && !estAnnulee(f);
}

// A credit note is never paid nor owed: it only offsets the invoice it cancels.
export function estFacturePayee(f: FactureLike): boolean {
  return !estAvoir(f) && (f.statut === 'payee' || (f.statut === 'importee' && !isBlank(f.date_paiement)));
}

export function estFactureAEncaisser(f: FactureLike): boolean {
  return (
    peutEtreDue(f) &&
    (f.statut === 'emise' || f.statut === 'envoyee' || f.statut === 'en_retard' || (f.statut === 'importee' && isBlank(f.date_paiement)))
  );
}

/** Issued or sent, due before `today` (YYYY-MM-DD): to be marked overdue. Without a due date, never. */
export function doitPasserEnRetard(f: FactureLike, today: string): boolean {
  if (!peutEtreDue(f) || (f.statut !== 'emise' && f.statut !== 'envoyee')) return false;
  const due = calendarDay(f.date_echeance);
  return due != null && due < today;
}

/** Overdue now: marked so, or due to be marked; credit notes and cancelled invoices never are. */
export function estFactureEnRetard(f: FactureLike, today: string): boolean {
  return (peutEtreDue(f) && f.statut === 'en_retard') || doitPasserEnRetard(f, today);
}

/** Reverse charge: the VAT is recorded on the purchase but was not paid to the supplier. */
export function estAchatAutoliquide(a: AchatLike): boolean {
  return a.statut === 'comptabilise' && num(a.montant_tva) > 0 && Math.abs(num(a.montant_ttc) - num(a.montant_ht)) < 0.01;
}

export function tvaAutoliquidee(a: AchatLike): number {
  return estAchatAutoliquide(a) ? num(a.montant_tva) : 0;
}

export function tvaDeductible(a: AchatLike): number {
  return a.statut === 'comptabilise' && a.tva_deductible === true ? num(a.montant_tva) : 0;
}

export interface Rentabilite {
  cout_estime_ht: number;
  vente_ht: number;
  marge_ht: number;
  taux_marge: number;
}

export function rentabiliteDocument(lignes: readonly LigneInput[] | null | undefined): Rentabilite {
  let cout = 0;
  let vente = 0;
  for (const line of nonOptionPricedLines(lignes ?? [])) {
    cout += num(line.quantite) * num(line.cout_unitaire_ht);
    vente += num(line.total_ht);
  }
  const marge = vente - cout;
  return { cout_estime_ht: cout, vente_ht: vente, marge_ht: marge, taux_marge: vente > 0 ? (marge / vente) * 100 : 0 };
}

export type Classe = 'green' | 'amber' | 'red';

export function classeMarge(tauxMarge: number, tauxMargeMin: number): Classe {
  if (tauxMarge >= tauxMargeMin + 15) return 'green';
  if (tauxMarge >= tauxMargeMin) return 'amber';
  return 'red';
}

export function classeScore(score: number): Classe {
  if (score >= 85) return 'green';
  if (score >= 65) return 'amber';
  return 'red';
}

export interface ScoreDevisInput {
  client: Partial<Client> | null | undefined;
  profil: Partial<Profil> | null | undefined;
  titre: string | null | undefined;
  lignes: readonly LigneInput[];
  dateEmission: string | null | undefined;
  dateValidite: string | null | undefined;
  conditions: string | null | undefined;
  cgv: string | null | undefined;
  chantierId: string | null | undefined;
  tauxMargeMin: number;
}

export interface ScoreDevis {
  score: number;
  erreurs: string[];
  alertes: string[];
  rentabilite: Rentabilite;
}

export function scoreDevis(input: ScoreDevisInput): ScoreDevis {
  let score = 100;
  const erreurs: string[] = [];
  const alertes: string[] = [];
  const finding = (weight: number, error: boolean, text: string) => {
    score -= weight;
    (error ? erreurs : alertes).push(text);
  };
  const { client, profil } = input;
  const included = nonOptionPricedLines(input.lignes ?? []);
  const rentabilite = rentabiliteDocument(input.lignes);

  if (!client) finding(20, true, 'Client non selectionne.');
  if (client && isBlank(client.email) && isBlank(client.telephone)) finding(8, false, 'Client sans email ni telephone.');
  if (client && (isBlank(client.adresse) || isBlank(client.code_postal) || isBlank(client.ville)))
    finding(6, false, 'Adresse client incomplete.');
  if (isBlank(input.titre)) finding(12, true, 'Objet du devis manquant.');
  if (included.length === 0) finding(22, true, 'Aucune ligne chiffree.');
  if (included.some((l) => isBlank(l.description))) finding(10, true, "Une ligne chiffree n'a pas de description.");
  if (included.some((l) => !(num(l.quantite) > 0))) finding(10, true, 'Une ligne chiffree a une quantite nulle.');
  if (included.some((l) => !(num(l.prix_unitaire_ht) > 0))) finding(10, true, 'Une ligne chiffree a un prix de vente a 0.');
  if (endsBeforeStart(input.dateEmission, input.dateValidite))
    finding(12, true, "La date de validite est anterieure a la date d'emission.");
  if (isBlank(input.conditions)) finding(5, false, 'Conditions de paiement absentes.');
  if (isBlank(input.cgv)) finding(4, false, 'CGV absentes du devis.');
  if (isBlank(input.chantierId)) finding(4, false, 'Aucun chantier associe.');
  if (isBlank(profil?.nom) || isBlank(profil?.siret) || isBlank(profil?.adresse) || isBlank(profil?.ville))
    finding(8, false, 'Profil entreprise incomplet pour un document conforme.');
  if (rentabilite.cout_estime_ht > 0 && rentabilite.taux_marge < input.tauxMargeMin)
    finding(10, false, `Marge estimee inferieure a ${input.tauxMargeMin}%.`);

  return { score: Math.min(100, Math.max(0, Math.round(score))), erreurs, alertes, rentabilite };
}

export interface SuiviChantier {
  devisLies: Devis[];
  facturesLiees: Facture[];
  devisSignes: Devis[];
  vendu_ht: number;
  prevision_ht: number;
  cout_prevu_ht: number;
  depenses_reelles_ht: number;
  facture_ht: number;
  facture_ttc: number;
  encaisse_ttc: number;
  base_vente_ht: number;
  marge_prevue_ht: number;
  marge_reelle_ht: number;
  taux_marge_prevue: number;
  taux_marge_reelle: number;
  reste_a_facturer_ht: number;
  avancement_facturation: number;
  avancement_depenses: number;
  alertes: string[];
}

const sum = <T>(items: readonly T[], of: (item: T) => number) => items.reduce((acc, item) => acc + of(item), 0);

export function suiviChantier(
  chantier: Pick<Chantier, 'id'> & Partial<Chantier>,
  devis: readonly Devis[],
  factures: readonly Facture[],
): SuiviChantier {
  const devisLies = devis.filter((d) => d.chantier_id === chantier.id);
  const facturesLiees = factures.filter((f) => f.chantier_id === chantier.id);
  const devisSignes = devisLies.filter((d) => d.statut === 'accepte');
  const actifs =
    devisSignes.length > 0 ? devisSignes : devisLies.filter((d) => !['refuse', 'expire', 'annule'].includes(d.statut));
  // A cancelled invoice and its credit note leave the work site as if neither existed.
  const valides = facturesLiees.filter((f) => f.statut !== 'brouillon' && peutEtreDue(f));
  const payees = valides.filter((f) => f.statut === 'payee');

  const vendu_ht = sum(devisSignes, (d) => num(d.sous_total_ht));
  const prevision_ht = sum(actifs, (d) => num(d.sous_total_ht));
  const cout_prevu_ht = sum(actifs, (d) => rentabiliteDocument(d.lignes).cout_estime_ht);
  const depenses_reelles_ht = num(chantier.depenses_ht);
  const facture_ht = sum(valides, (f) => num(f.sous_total_ht));
  const facture_ttc = sum(valides, (f) => num(f.total_ttc));
  const encaisse_ttc = sum(payees, (f) => num(f.total_ttc));
  const base_vente_ht = vendu_ht > 0 ? vendu_ht : prevision_ht;
  const marge_prevue_ht = base_vente_ht - cout_prevu_ht;
  const marge_reelle_ht = base_vente_ht - depenses_reelles_ht;
  const taux = (marge: number) => (base_vente_ht > 0 ? (marge / base_vente_ht) * 100 : 0);
  const reste_a_facturer_ht = Math.max(0, base_vente_ht - facture_ht);
  const avancement_facturation = base_vente_ht > 0 ? Math.min(100, Math.round((facture_ht / base_vente_ht) * 100)) : 0;
  const avancement_depenses =
    cout_prevu_ht > 0 ? Math.min(150, Math.round((depenses_reelles_ht / cout_prevu_ht) * 100)) : 0;

  const alertes: string[] = [];
  if (devisSignes.length === 0) alertes.push('Aucun devis accepte : pilotage base sur les devis actifs.');
  if (!(cout_prevu_ht > 0)) alertes.push('Aucun cout prevu : marge previsionnelle non exploitable.');
  if (cout_prevu_ht > 0 && depenses_reelles_ht > cout_prevu_ht) alertes.push('Depenses reelles superieures au cout prevu.');
  if (base_vente_ht > 0 && facture_ht > base_vente_ht * 1.01) alertes.push('Montant facture superieur au montant vendu.');
  if (base_vente_ht > 0 && reste_a_facturer_ht > 0) alertes.push('Reste a facturer sur ce chantier.');

  return {
    devisLies,
    facturesLiees,
    devisSignes,
    vendu_ht,
    prevision_ht,
    cout_prevu_ht,
    depenses_reelles_ht,
    facture_ht,
    facture_ttc,
    encaisse_ttc,
    base_vente_ht,
    marge_prevue_ht,
    marge_reelle_ht,
    taux_marge_prevue: taux(marge_prevue_ht),
    taux_marge_reelle: taux(marge_reelle_ht),
    reste_a_facturer_ht,
    avancement_facturation,
    avancement_depenses,
    alertes,
  };
}

// ---------------------------------------------------------------------------
// Period figures. A period is a year "YYYY" or a month "YYYY-MM"; a date falls
// in it when its calendar day does.

export function dateInPeriod(date: string | null | undefined, period: string): boolean {
  const day = calendarDay(date);
  return day != null && (day === period || day.startsWith(`${period}-`));
}

/** Part / whole × 100 rounded to an integer; 0 when the whole is 0. */
export function pourcentage(part: number, whole: number): number {
  return whole === 0 ? 0 : Math.round((part / whole) * 100);
}

export interface ChiffresPeriode {
  ca_encaisse_ttc: number;
  ca_encaisse_ht: number;
  achats_ht: number;
  resultat_estime_ht: number;
  /** null when nothing was collected in the period. */
  taux_marge: number | null;
}

type Origines = ReadonlyMap<string, FactureLike>;

function originesDe(factures: readonly FactureLike[]): Origines {
  const map = new Map<string, FactureLike>();
  for (const f of factures) if (f.id) map.set(f.id, f);
  return map;
}

const dateAvoir = (avoir: FactureLike) => avoir.date_emission || avoir.created_at;

/** The payment date of an invoice whose payment came in, kept once it is cancelled: the money was received. */
function datePaiementRecu(f: FactureLike): string | null | undefined {
  if (estAvoir(f) || f.statut === 'brouillon' || isBlank(f.date_paiement)) return null;
  return estFacturePayee(f) || estAnnulee(f) ? f.date_paiement : null;
}

/** Whether the invoice a credit note cancels had been paid: then the money is owed back. */
function origineEncaissee(avoir: FactureLike, origines: Origines): boolean {
  const origine = origines.get(String(avoir.avoir_de));
  return origine != null && datePaiementRecu(origine) != null;
}

/**
 * The day a document moved cash, or null: a paid invoice at its payment date, even once
 * cancelled; its credit note, negative, at its own date. The credit note of an unpaid invoice
 * moved nothing.
 */
function dateEncaissement(f: FactureLike, origines: Origines): string | null | undefined {
  if (!estAvoir(f)) return datePaiementRecu(f);
  return f.statut !== 'brouillon' && origineEncaissee(f, origines) ? dateAvoir(f) : null;
}

/** `factures` must hold every invoice, so that a credit note finds the invoice it cancels. */
export function chiffresPeriode(factures: readonly FactureLike[], achats: readonly AchatLike[], period: string): ChiffresPeriode {
  const origines = originesDe(factures);
  const encaissees = factures.filter((f) => dateInPeriod(dateEncaissement(f, origines), period));
  const ca_encaisse_ttc = sum(encaissees, (f) => num(f.total_ttc));
  const ca_encaisse_ht = sum(encaissees, (f) => num(f.sous_total_ht));
  const achats_ht = sum(
    achats.filter((a) => a.statut === 'comptabilise' && dateInPeriod(a.date_facture, period)),
    (a) => num(a.montant_ht),
  );
  const resultat_estime_ht = ca_encaisse_ht - achats_ht;
  return {
    ca_encaisse_ttc,
    ca_encaisse_ht,
    achats_ht,
    resultat_estime_ht,
    taux_marge: ca_encaisse_ht > 0 ? Math.round((resultat_estime_ht / ca_encaisse_ht) * 100) : null,
  };
}

/** Change from the previous period in percent; null when the previous value is not above 0. */
export function evolution(current: number, previous: number): number | null {
  return previous > 0 ? Math.round(((current - previous) / previous) * 100) : null;
}

export function montantAEncaisser(factures: readonly FactureLike[]): number {
  return sum(factures.filter(estFactureAEncaisser), (f) => num(f.total_ttc));
}

export interface TvaMois {
  collectee: number;
  deductible: number;
  /** Invoices and purchases the month's VAT counts. */
  ventes: number;
  achats: number;
  solde: number;
  /** VAT to pay when the balance is 0 or more. */
  a_payer: number;
  /** VAT credit when the balance is negative. */
  credit: number;
}

/** `factures` must hold every invoice, so that a credit note finds the invoice it cancels. */
export function tvaDuMois(
  factures: readonly FactureLike[],
  achats: readonly AchatLike[],
  profil: Partial<Pick<Profil, 'franchise_tva' | 'option_tva_debits'>> | null | undefined,
  mois: string,
): TvaMois {
  if (profil?.franchise_tva) return { collectee: 0, deductible: 0, ventes: 0, achats: 0, solde: 0, a_payer: 0, credit: 0 };
  const origines = originesDe(factures);
  // A cancelled invoice keeps its VAT in its own month and its credit note takes it back in its
  // own; on receipts, the credit note counts only when the invoice's payment had counted.
  const reference = (f: FactureLike): string | null | undefined => {
    if (profil?.option_tva_debits) return estAvoir(f) ? dateAvoir(f) : f.date_emission;
    if (!estAvoir(f)) return f.date_paiement;
    return origineEncaissee(f, origines) ? dateAvoir(f) : null;
  };
  const ventes = factures.filter((f) => f.statut !== 'brouillon' && dateInPeriod(reference(f), mois));
  const achatsMois = achats.filter((a) => a.statut === 'comptabilise' && dateInPeriod(a.date_facture, mois));
  const collectee = sum(ventes, (f) => num(f.total_tva)) + sum(achatsMois, tvaAutoliquidee);
  const deductible = sum(achatsMois, tvaDeductible);
  const solde = collectee - deductible;
  return {
    collectee,
    deductible,
    ventes: ventes.length,
    achats: achatsMois.length,
    solde,
    a_payer: solde >= 0 ? solde : 0,
    credit: solde < 0 ? -solde : 0,
  };
}

/** The date a quote is counted at: its issue date, else its creation. */
export function dateDevis(d: Partial<Pick<Devis, 'date_emission' | 'created_at'>>): string {
  return d.date_emission || d.created_at || '';
}

const FINALISES = ['accepte', 'refuse', 'expire', 'annule'];

export const estDevisFinalise = (d: Partial<Pick<Devis, 'statut'>>): boolean => FINALISES.includes(String(d.statut));

export interface Acceptation {
  taux: number;
  acceptes: number;
  finalises: number;
}

/** Accepted quotes among the finalised ones, with both counts; optionally only those dated in a period. */
export function acceptationDevis(devis: readonly Partial<Devis>[], period?: string): Acceptation {
  let acceptes = 0;
  let finalises = 0;
  for (const d of devis) {
    if (!estDevisFinalise(d) || (period && !dateInPeriod(dateDevis(d), period))) continue;
    finalises++;
    if (d.statut === 'accepte') acceptes++;
  }
  return { taux: pourcentage(acceptes, finalises), acceptes, finalises };
}

/** Accepted quotes among the finalised ones, in percent; optionally only those dated in a period. */
export function tauxAcceptation(devis: readonly Partial<Devis>[], period?: string): number {
  return acceptationDevis(devis, period).taux;
}

function dayNumber(date: string): number | null {
  const day = calendarDay(date);
  if (!day) return null;
  const t = Date.UTC(Number(day.slice(0, 4)), Number(day.slice(5, 7)) - 1, Number(day.slice(8, 10)));
  return Number.isNaN(t) ? null : t / 86_400_000;
}

/** Whole calendar days from one date to another (negative when `to` comes first); null when either has no day. */
export function joursEntre(from: string | null | undefined, to: string | null | undefined): number | null {
  const a = dayNumber(from ?? '');
  const b = dayNumber(to ?? '');
  return a == null || b == null ? null : b - a;
}

export interface Encaisse {
  ttc: number;
  ht: number;
}

/**
 * Collected revenue of every month ("YYYY-MM") in one pass, by the rule of `chiffresPeriode`:
 * for charts over many months of a large ledger.
 */
export function encaissementsParMois(factures: readonly FactureLike[]): Map<string, Encaisse> {
  const origines = originesDe(factures);
  const months = new Map<string, Encaisse>();
  for (const f of factures) {
    const day = calendarDay(dateEncaissement(f, origines));
    if (!day) continue;
    const key = day.slice(0, 7);
    const m = months.get(key) ?? { ttc: 0, ht: 0 };
    m.ttc += num(f.total_ttc);
    m.ht += num(f.sous_total_ht);
    months.set(key, m);
  }
  return months;
}

/** Mean whole days from issue to payment over paid invoices; 0 when there is none. */
export function delaiMoyenPaiement(factures: readonly FactureLike[]): number {
  const delays: number[] = [];
  for (const f of factures) {
    if (!estFacturePayee(f)) continue;
    const from = dayNumber(f.date_emission ?? '');
    const to = dayNumber(f.date_paiement ?? '');
    if (from != null && to != null) delays.push(to - from);
  }
  return delays.length === 0 ? 0 : Math.round(sum(delays, (d) => d) / delays.length);
}

// ---------------------------------------------------------------------------
// A client's book: a cancelled invoice and its credit note leave it together.

/** An invoice that stays in a client's figures: neither cancelled nor a credit note. */
export function estFactureDuClient(f: FactureLike): boolean {
  return peutEtreDue(f);
}

export interface ChiffresClient {
  /** Invoices counted for the client, drafts included. */
  factures_comptees: number;
  ca_encaisse_ttc: number;
  en_attente_ttc: number;
}

/** `factures` are the client's own, every status. */
export function chiffresClient(factures: readonly FactureLike[]): ChiffresClient {
  const comptees = factures.filter(estFactureDuClient);
  return {
    factures_comptees: comptees.length,
    ca_encaisse_ttc: sum(comptees.filter(estFacturePayee), (f) => num(f.total_ttc)),
    en_attente_ttc: sum(comptees.filter(estFactureAEncaisser), (f) => num(f.total_ttc)),
  };
}

/** The documents that moved cash in a period: paid invoices, and the credit notes that paid money back. */
export function documentsEncaisses(factures: readonly FactureLike[], period: string): FactureLike[] {
  const origines = originesDe(factures);
  return factures.filter((f) => dateInPeriod(dateEncaissement(f, origines), period));
}

/** Cash received after the day `apres` up to the day `jusqua` included (YYYY-MM-DD), credit notes deducted. */
export function encaisseEntre(factures: readonly FactureLike[], apres: string, jusqua: string): number {
  const origines = originesDe(factures);
  return sum(
    factures.filter((f) => {
      const day = calendarDay(dateEncaissement(f, origines));
      return day != null && day > apres && day <= jusqua;
    }),
    (f) => num(f.total_ttc),
  );
}
