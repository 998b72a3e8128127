// Rows shaped like the ones the application writes.
import assert from 'node:assert/strict';
import crypto from 'node:crypto';

export const uuid = () => crypto.randomUUID();
export const ISO_MS = /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/;
export const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[1-8][0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/i;

let seq = 0;
export const unique = (p) => `${p}-${Date.now().toString(36)}-${++seq}`;
export const draftNumber = () =>
  `BROUILLON-${Date.now().toString(36).toUpperCase()}-${crypto.randomBytes(4).toString('hex').slice(0, 5).toUpperCase()}`;

export const lignes = () => [
  { id: 'sec1', type: 'section', description: 'Gros œuvre' },
  {
    id: 'l1',
    type: 'ligne',
    description: 'Dalle béton 12 cm',
    description_html: '<p>Dalle <b>béton</b> « 12 cm »</p>',
    quantite: 2.5,
    unite: 'm²',
    prix_unitaire_ht: 80.4,
    taux_tva: 5.5,
    remise_type: 'percent',
    remise_value: 0,
    total_ht: 201,
    total_ttc: 212.055,
    est_option: false,
  },
  { id: 'l2', type: 'ligne', description: 'Option', quantite: 1, prix_unitaire_ht: 0, taux_tva: 20, est_option: true, numero_ligne: null },
];

export const emetteur = () => ({
  nom: 'Bâtiments Martin',
  siret: '12345678901234',
  franchise_tva: false,
  taux_tva_defaut: 20,
  adresse: { rue: '1 rue de la Paix', cp: '75001' },
});

export const client = (over = {}) => ({
  nom: 'Durand',
  prenom: 'Alice',
  entreprise: 'Durand & Fils',
  email: 'alice@example.com',
  telephone: '06 12 34 56 78',
  adresse: '3 rue des Lilas',
  code_postal: '69001',
  ville: 'Lyon',
  adresse_livraison: null,
  code_postal_livraison: null,
  ville_livraison: null,
  siret: '12345678901234',
  tva_intracommunautaire: 'FR12345678901',
  notes: '{"not":"json, just text"}',
  ...over,
});

export const chantier = (over = {}) => ({
  nom: 'Rénovation cuisine',
  client_id: null,
  adresse: '12 avenue Foch',
  description: 'Dépose et pose',
  statut: 'en_cours',
  date_debut: '2026-02-01',
  date_fin_prevue: '2026-03-31',
  date_fin_reelle: null,
  budget_ht: 15000.5,
  depenses_ht: 0,
  notes: null,
  ...over,
});

export const devis = (over = {}) => ({
  numero: draftNumber(),
  client_id: null,
  titre: 'Salle de bains 🛁',
  lignes: lignes(),
  sous_total_ht: 1234.56,
  total_tva: 246.91,
  total_ttc: 1481.47,
  statut: 'brouillon',
  date_emission: '2026-03-15',
  date_validite: '2026-04-14',
  conditions_paiement: '30 jours',
  notes: null,
  cgv: null,
  acomptes: [{ id: 'a1', pourcentage: 30, montant: 444.44, label: 'À la commande' }],
  chantier_id: null,
  emetteur_snapshot: null,
  ...over,
});

export const facture = (over = {}) => ({
  numero: draftNumber(),
  client_id: null,
  devis_id: null,
  titre: 'Travaux de peinture',
  lignes: lignes(),
  sous_total_ht: 1000,
  total_tva: 200,
  total_ttc: 1200,
  statut: 'brouillon',
  date_emission: '2026-03-15',
  date_echeance: '2026-04-14',
  mode_paiement: null,
  penalites_retard: null,
  notes: null,
  cgv: null,
  acomptes: [],
  chantier_id: null,
  bon_commande: null,
  devis_numero: null,
  sous_type: 'situation',
  situation_numero: 2,
  facturx_generated: false,
  emetteur_snapshot: emetteur(),
  ...over,
});

export const achat = (over = {}) => ({
  fournisseur: 'Point P',
  categorie: 'materiaux',
  date_facture: '2026-03-10',
  numero_facture: 'PP-001',
  description: 'Ciment',
  montant_ht: 100,
  taux_tva: 20,
  montant_tva: 20,
  montant_ttc: 120,
  tva_deductible: false,
  statut: 'comptabilise',
  reference_justificatif: null,
  notes: null,
  updated_at: new Date().toISOString(),
  created_at: new Date().toISOString(),
  ...over,
});

export const produit = (over = {}) => ({
  reference: 'REF-1',
  nom: 'Plaque de plâtre BA13',
  description: null,
  categorie: 'Cloisons',
  unite: 'm²',
  prix_ht: 8.9,
  taux_tva: 10,
  created_at: new Date().toISOString(),
  updated_at: new Date().toISOString(),
  ...over,
});

export const profil = (id, over = {}) => ({
  id,
  nom: 'Bâtiments Martin',
  forme_juridique: 'SARL',
  siret: '12345678901234',
  rcs_ville: 'Lyon',
  capital_social: '10 000 €',
  tva_intracommunautaire: 'FR12345678901',
  adresse: '1 rue de la Paix',
  code_postal: '75001',
  ville: 'Paris',
  telephone: '01 02 03 04 05',
  email: 'contact@martin.example',
  site_web: null,
  iban: 'FR7630006000011234567890189',
  bic: 'AGRIFRPP',
  assurance_decennale_assureur: 'AXA',
  assurance_decennale_numero: 'D-42',
  mediateur_nom: null,
  mediateur_url: null,
  franchise_tva: false,
  regime_tva: 'mini_reel',
  option_tva_debits: true,
  taux_tva_defaut: 20,
  conditions_paiement_defaut: '30 jours',
  penalites_retard_defaut: '3 fois le taux légal',
  escompte_defaut: 'Pas d’escompte',
  cgv_defaut: null,
  logo_url: null,
  couleur_principale: '#1e40af',
  taux_acompte_defaut: 30,
  updated_at: new Date().toISOString(),
  ...over,
});

// Asserts a PostgREST-shaped error and returns it.
export function expectError(res, code) {
  if (!res.error) throw new Error(`expected error ${code}, got data ${JSON.stringify(res.data)?.slice(0, 300)}`);
  if (code && res.error.code !== code)
    throw new Error(`expected error code ${code}, got ${JSON.stringify(res.error)} (HTTP ${res.status})`);
  return res.error;
}

// Unwraps a supabase-js result, failing with the server's error.
export function ok(res) {
  if (res.error) throw new Error(`unexpected error (HTTP ${res.status}): ${JSON.stringify(res.error)}`);
  return res.data;
}

// Issued invoices and credit notes carry numbers the account's counter handed
// out, as the application takes them just before issuing.
export async function issuedNumber(client, kind = 'factures') {
  const prefix = { factures: 'F', avoirs: 'AV', devis: 'D' }[kind];
  const year = String(new Date().getFullYear());
  const value = ok(await client.rpc('next_numero', { p_cle: `${kind}:${year}`, p_prefix: prefix }));
  return `${prefix}${year.slice(-2)}${value}`;
}

// A test's own number: the counter first hands out the value it ends with
// (on a counter of its own set just below it).
export async function granted(client, numero, kind = 'factures') {
  const value = Number(/(\d+)\D*$/.exec(numero)[1]);
  const cle = `${kind}:essai-${numero}`;
  ok(await client.from('compteurs').upsert({ cle, valeur: value - 1 }, { onConflict: 'user_id,cle' }));
  const given = ok(await client.rpc('next_numero', { p_cle: cle }));
  assert.equal(given, value, `counter ${cle}`);
  return numero;
}
