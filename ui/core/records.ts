// The records every page shares, and how backend rows become records.
import { isDraftNumber } from './drafts';
import type { CasTva, NatureOperation } from './vatCases';

export type LigneType = 'ligne' | 'section' | 'sous_section' | 'texte';
export type RemiseType = 'percent' | 'amount';

export interface Ligne {
  id: string;
  type?: LigneType;
  description: string;
  description_html?: string;
  quantite: number;
  unite: string;
  prix_unitaire_ht: number;
  taux_tva: number;
  remise_type?: RemiseType;
  remise_value?: number;
  remise_percent?: number;
  total_ht: number;
  total_ttc: number;
  est_option?: boolean;
  numero_ligne?: string;
  texte_gras?: boolean;
  texte_italique?: boolean;
  texte_souligne?: boolean;
  texte_surligne?: boolean;
  source_ligne_id?: string;
  avt_actuel?: number;
  avt_cumul?: number;
  est_retenue_garantie?: boolean;
  retenue_garantie_taux?: number;
  retenue_garantie_montant?: number;
  /** Deduction of earlier invoices: keeps the VAT they billed instead of recomputing it. */
  est_deduction?: boolean;
  /** Estimated unit cost, used by the margin figures. */
  cout_unitaire_ht?: number | null;
}

export type AcompteStatut = 'en_attente' | 'recu';

export interface Acompte {
  id: string;
  label: string;
  pourcentage: number;
  montant_ttc: number;
  statut: AcompteStatut;
  date_echeance?: string;
}

export interface Client {
  id: string;
  nom: string;
  prenom: string | null;
  entreprise: string | null;
  email: string | null;
  telephone: string | null;
  adresse: string | null;
  code_postal: string | null;
  ville: string | null;
  adresse_livraison: string | null;
  code_postal_livraison: string | null;
  ville_livraison: string | null;
  siret: string | null;
  tva_intracommunautaire: string | null;
  notes: string | null;
  /** ISO 3166 alpha-2; absent reads as France. */
  pays?: string | null;
  /** The VAT case new documents for this client start with. */
  cas_tva_defaut?: CasTva | null;
  created_at: string;
  updated_at: string;
}

export type DevisStatut = 'brouillon' | 'cree' | 'envoye' | 'accepte' | 'refuse' | 'expire' | 'annule' | 'importe';
export type FactureStatut = 'brouillon' | 'emise' | 'envoyee' | 'payee' | 'en_retard' | 'annulee' | 'importee';
export type ChorusStatus =
  | 'non_envoye'
  | 'en_attente'
  | 'integre'
  | 'en_cours'
  | 'mandate'
  | 'mis_en_paiement'
  | 'paye'
  | 'rejete'
  | 'suspendu';
export type ChantierStatut = 'en_attente' | 'en_cours' | 'termine' | 'suspendu';
export type AchatStatut = 'comptabilise';
export type FactureSousType = 'acompte' | 'situation' | 'finale';

export const DEVIS_STATUTS: readonly DevisStatut[] = ['brouillon', 'cree', 'envoye', 'accepte', 'refuse', 'expire', 'annule', 'importe'];
export const FACTURE_STATUTS: readonly FactureStatut[] = ['brouillon', 'emise', 'envoyee', 'payee', 'en_retard', 'annulee', 'importee'];
export const CHORUS_STATUSES: readonly ChorusStatus[] = [
  'non_envoye',
  'en_attente',
  'integre',
  'en_cours',
  'mandate',
  'mis_en_paiement',
  'paye',
  'rejete',
  'suspendu',
];
export const CHANTIER_STATUTS: readonly ChantierStatut[] = ['en_attente', 'en_cours', 'termine', 'suspendu'];

export interface Profil {
  id?: string;
  nom: string;
  forme_juridique: string | null;
  siret: string;
  rcs_ville: string | null;
  capital_social: string | null;
  tva_intracommunautaire: string | null;
  adresse: string;
  code_postal: string;
  ville: string;
  telephone: string | null;
  email: string | null;
  site_web: string | null;
  iban: string | null;
  bic: string | null;
  assurance_decennale_assureur: string | null;
  assurance_decennale_numero: string | null;
  mediateur_nom: string | null;
  mediateur_url: string | null;
  franchise_tva: boolean;
  regime_tva: string;
  option_tva_debits: boolean;
  taux_tva_defaut: number;
  conditions_paiement_defaut: string;
  penalites_retard_defaut: string;
  escompte_defaut: string;
  cgv_defaut: string | null;
  logo_url: string | null;
  couleur_principale: string | null;
  taux_acompte_defaut: number;
  /** The nature of operation new documents start with. */
  nature_operation_defaut?: NatureOperation;
  /** Accounts the accounting export posts to: customers, services sold, VAT collected. */
  compte_clients?: string;
  compte_ventes?: string;
  compte_tva_collectee?: string;
}

/** The company profile frozen on a document when it leaves the draft state. */
export type EmetteurSnapshot = Profil;

export interface Devis {
  id: string;
  numero: string;
  client_id: string;
  chantier_id: string | null;
  titre: string;
  lignes: Ligne[];
  sous_total_ht: number;
  total_tva: number;
  total_ttc: number;
  statut: DevisStatut;
  date_emission: string;
  date_validite: string;
  conditions_paiement: string | null;
  notes: string | null;
  cgv: string | null;
  acomptes: Acompte[];
  emetteur_snapshot: EmetteurSnapshot | null;
  /** Absent on older documents: ordinary VAT, or the exemption of the company. */
  cas_tva?: CasTva | null;
  nature_operation?: NatureOperation | null;
  created_at: string;
  updated_at: string;
}

export interface Facture {
  id: string;
  numero: string;
  client_id: string;
  chantier_id: string | null;
  titre: string;
  lignes: Ligne[];
  sous_total_ht: number;
  total_tva: number;
  total_ttc: number;
  statut: FactureStatut;
  date_emission: string;
  notes: string | null;
  cgv: string | null;
  acomptes: Acompte[];
  emetteur_snapshot: EmetteurSnapshot | null;
  /** Absent on older documents: ordinary VAT, or the exemption of the company. */
  cas_tva?: CasTva | null;
  nature_operation?: NatureOperation | null;
  created_at: string;
  updated_at: string;
  devis_id: string | null;
  devis_numero?: string;
  bon_commande: string | null;
  sous_type: FactureSousType | null;
  situation_numero: number | null;
  date_echeance: string;
  date_paiement: string | null;
  mode_paiement: string | null;
  penalites_retard: string | null;
  facturx_generated: boolean;
  pdp_status: string | null;
  avoir_de: string | null;
  annulee_par: string | null;
  chorus_status: ChorusStatus | null;
  chorus_id_depot: string | null;
  chorus_date_envoi: string | null;
  chorus_commentaire: string | null;
}

export interface Chantier {
  id: string;
  nom: string;
  client_id: string;
  adresse: string | null;
  description: string | null;
  statut: ChantierStatut;
  date_debut: string | null;
  date_fin_prevue: string | null;
  date_fin_reelle: string | null;
  budget_ht?: number;
  depenses_ht: number;
  notes: string | null;
  created_at: string;
  updated_at: string;
}

export interface Achat {
  id: string;
  fournisseur: string;
  categorie: string | null;
  date_facture: string;
  numero_facture: string | null;
  description: string | null;
  montant_ht: number;
  taux_tva: number;
  montant_tva: number;
  montant_ttc: number;
  tva_deductible: boolean;
  statut: AchatStatut | string;
  reference_justificatif: string | null;
  notes: string | null;
  created_at: string;
  updated_at: string;
}

export interface Produit {
  id: string;
  reference?: string;
  nom: string;
  description?: string;
  categorie?: string;
  unite: string;
  prix_ht: number;
  taux_tva: number;
  created_at: string;
  updated_at: string;
}

// ---------------------------------------------------------------------------
// Mappers: backend rows (plain JSON objects) to records.

export type Row = Record<string, unknown>;

function text(value: unknown, fallback = ''): string {
  if (value == null) return fallback;
  return typeof value === 'string' ? value : String(value);
}

function textOrNull(value: unknown): string | null {
  if (value == null) return null;
  return typeof value === 'string' ? value : String(value);
}

function numberOr(value: unknown, fallback: number): number {
  if (value == null || value === '') return fallback;
  const n = typeof value === 'number' ? value : Number(value);
  return Number.isFinite(n) ? n : fallback;
}

function numberOrNull(value: unknown): number | null {
  if (value == null || value === '') return null;
  const n = typeof value === 'number' ? value : Number(value);
  return Number.isFinite(n) ? n : null;
}

function bool(value: unknown): boolean {
  return value === true || value === 1 || value === 'true' || value === 't';
}

// Structured columns may come back as JSON text from some databases.
function jsonValue(value: unknown): unknown {
  if (typeof value !== 'string') return value;
  try {
    return JSON.parse(value);
  } catch {
    return undefined;
  }
}

const CAS_TVA = ['normal', 'autoliquidation', 'intracom', 'export', 'franchise'];
const NATURES = ['biens', 'services', 'mixte'];

function casOrNull(value: unknown): CasTva | null {
  return typeof value === 'string' && CAS_TVA.includes(value) ? (value as CasTva) : null;
}

function natureOrNull(value: unknown): NatureOperation | null {
  return typeof value === 'string' && NATURES.includes(value) ? (value as NatureOperation) : null;
}

function list<T>(value: unknown): T[] {
  const v = jsonValue(value);
  return Array.isArray(v) ? (v.filter((x) => x != null && typeof x === 'object') as T[]) : [];
}

export function mapClient(row: Row): Client {
  return {
    id: text(row.id),
    nom: text(row.nom),
    prenom: textOrNull(row.prenom),
    entreprise: textOrNull(row.entreprise),
    email: textOrNull(row.email),
    telephone: textOrNull(row.telephone),
    adresse: textOrNull(row.adresse),
    code_postal: textOrNull(row.code_postal),
    ville: textOrNull(row.ville),
    adresse_livraison: textOrNull(row.adresse_livraison),
    code_postal_livraison: textOrNull(row.code_postal_livraison),
    ville_livraison: textOrNull(row.ville_livraison),
    siret: textOrNull(row.siret),
    tva_intracommunautaire: textOrNull(row.tva_intracommunautaire),
    notes: textOrNull(row.notes),
    pays: textOrNull(row.pays) ?? 'FR',
    cas_tva_defaut: casOrNull(row.cas_tva_defaut),
    created_at: text(row.created_at),
    updated_at: text(row.updated_at),
  };
}

// An account left empty posts to the usual one of the chart.
function accountOr(value: unknown, usual: string): string {
  const t = typeof value === 'string' ? value.trim() : '';
  return t === '' ? usual : t;
}

export function mapProfil(row: Row): Profil {
  const franchise = bool(row.franchise_tva);
  const profil: Profil = {
    nom: text(row.nom),
    forme_juridique: textOrNull(row.forme_juridique),
    siret: text(row.siret),
    rcs_ville: textOrNull(row.rcs_ville),
    capital_social: textOrNull(row.capital_social),
    tva_intracommunautaire: textOrNull(row.tva_intracommunautaire),
    adresse: text(row.adresse),
    code_postal: text(row.code_postal),
    ville: text(row.ville),
    telephone: textOrNull(row.telephone),
    email: textOrNull(row.email),
    site_web: textOrNull(row.site_web),
    iban: textOrNull(row.iban),
    bic: textOrNull(row.bic),
    assurance_decennale_assureur: textOrNull(row.assurance_decennale_assureur),
    assurance_decennale_numero: textOrNull(row.assurance_decennale_numero),
    mediateur_nom: textOrNull(row.mediateur_nom),
    mediateur_url: textOrNull(row.mediateur_url),
    franchise_tva: franchise,
    regime_tva: row.regime_tva == null || row.regime_tva === '' ? (franchise ? 'franchise' : 'mini_reel') : text(row.regime_tva),
    option_tva_debits: bool(row.option_tva_debits),
    taux_tva_defaut: numberOr(row.taux_tva_defaut, 20),
    conditions_paiement_defaut: text(row.conditions_paiement_defaut),
    penalites_retard_defaut: text(row.penalites_retard_defaut, '3 fois le taux légal'),
    escompte_defaut: text(row.escompte_defaut, 'Aucun escompte'),
    cgv_defaut: textOrNull(row.cgv_defaut),
    logo_url: textOrNull(row.logo_url),
    couleur_principale: textOrNull(row.couleur_principale),
    taux_acompte_defaut: numberOr(row.taux_acompte_defaut, numberOr(row.taux_acompte_default, 30)),
    nature_operation_defaut: natureOrNull(row.nature_operation_defaut) ?? 'services',
    compte_clients: accountOr(row.compte_clients, '411'),
    compte_ventes: accountOr(row.compte_ventes, '706'),
    compte_tva_collectee: accountOr(row.compte_tva_collectee, '44571'),
  };
  if (row.id != null) profil.id = text(row.id);
  return profil;
}

function mapSnapshot(value: unknown): EmetteurSnapshot | null {
  const v = jsonValue(value);
  return v != null && typeof v === 'object' && !Array.isArray(v) ? mapProfil(v as Row) : null;
}

export function mapDevis(row: Row): Devis {
  return {
    id: text(row.id),
    numero: text(row.numero),
    client_id: text(row.client_id),
    chantier_id: textOrNull(row.chantier_id),
    titre: text(row.titre),
    lignes: list<Ligne>(row.lignes),
    sous_total_ht: numberOr(row.sous_total_ht, 0),
    total_tva: numberOr(row.total_tva, 0),
    total_ttc: numberOr(row.total_ttc, 0),
    statut: text(row.statut, 'brouillon') as DevisStatut,
    date_emission: text(row.date_emission),
    date_validite: text(row.date_validite),
    conditions_paiement: textOrNull(row.conditions_paiement),
    notes: textOrNull(row.notes),
    cgv: textOrNull(row.cgv),
    acomptes: list<Acompte>(row.acomptes),
    emetteur_snapshot: mapSnapshot(row.emetteur_snapshot),
    cas_tva: casOrNull(row.cas_tva),
    nature_operation: natureOrNull(row.nature_operation),
    created_at: text(row.created_at),
    updated_at: text(row.updated_at),
  };
}

export function mapFacture(row: Row): Facture {
  const facture: Facture = {
    id: text(row.id),
    numero: text(row.numero),
    client_id: text(row.client_id),
    chantier_id: textOrNull(row.chantier_id),
    titre: text(row.titre),
    lignes: list<Ligne>(row.lignes),
    sous_total_ht: numberOr(row.sous_total_ht, 0),
    total_tva: numberOr(row.total_tva, 0),
    total_ttc: numberOr(row.total_ttc, 0),
    statut: text(row.statut, 'brouillon') as FactureStatut,
    date_emission: text(row.date_emission),
    notes: textOrNull(row.notes),
    cgv: textOrNull(row.cgv),
    acomptes: list<Acompte>(row.acomptes),
    emetteur_snapshot: mapSnapshot(row.emetteur_snapshot),
    cas_tva: casOrNull(row.cas_tva),
    nature_operation: natureOrNull(row.nature_operation),
    created_at: text(row.created_at),
    updated_at: text(row.updated_at),
    devis_id: textOrNull(row.devis_id),
    bon_commande: textOrNull(row.bon_commande),
    sous_type: textOrNull(row.sous_type) as FactureSousType | null,
    situation_numero: numberOrNull(row.situation_numero),
    date_echeance: text(row.date_echeance),
    date_paiement: textOrNull(row.date_paiement),
    mode_paiement: textOrNull(row.mode_paiement),
    penalites_retard: textOrNull(row.penalites_retard),
    facturx_generated: bool(row.facturx_generated),
    pdp_status: textOrNull(row.pdp_status),
    avoir_de: textOrNull(row.avoir_de),
    annulee_par: textOrNull(row.annulee_par),
    chorus_status: textOrNull(row.chorus_status) as ChorusStatus | null,
    chorus_id_depot: textOrNull(row.chorus_id_depot),
    chorus_date_envoi: textOrNull(row.chorus_date_envoi),
    chorus_commentaire: textOrNull(row.chorus_commentaire),
  };
  // A draft number is never kept as the quote's number.
  if (!isDraftNumber(row.devis_numero == null ? null : text(row.devis_numero))) facture.devis_numero = text(row.devis_numero);
  return facture;
}

export function mapChantier(row: Row): Chantier {
  const chantier: Chantier = {
    id: text(row.id),
    nom: text(row.nom),
    client_id: text(row.client_id),
    adresse: textOrNull(row.adresse),
    description: textOrNull(row.description),
    statut: text(row.statut, 'en_attente') as ChantierStatut,
    date_debut: textOrNull(row.date_debut),
    date_fin_prevue: textOrNull(row.date_fin_prevue),
    date_fin_reelle: textOrNull(row.date_fin_reelle),
    depenses_ht: numberOr(row.depenses_ht, 0),
    notes: textOrNull(row.notes),
    created_at: text(row.created_at),
    updated_at: text(row.updated_at),
  };
  const budget = numberOrNull(row.budget_ht);
  if (budget != null) chantier.budget_ht = budget;
  return chantier;
}

export function mapAchat(row: Row): Achat {
  return {
    id: text(row.id),
    fournisseur: text(row.fournisseur),
    categorie: textOrNull(row.categorie),
    date_facture: text(row.date_facture),
    numero_facture: textOrNull(row.numero_facture),
    description: textOrNull(row.description),
    montant_ht: numberOr(row.montant_ht, 0),
    taux_tva: numberOr(row.taux_tva, 0),
    montant_tva: numberOr(row.montant_tva, 0),
    montant_ttc: numberOr(row.montant_ttc, 0),
    tva_deductible: bool(row.tva_deductible),
    statut: text(row.statut, 'comptabilise') || 'comptabilise',
    reference_justificatif: textOrNull(row.reference_justificatif),
    notes: textOrNull(row.notes),
    created_at: text(row.created_at),
    updated_at: text(row.updated_at),
  };
}

/** Library items are read back as stored. */
export function mapProduit(row: Row): Produit {
  return row as unknown as Produit;
}
