// The four kinds of data the assistant takes in, and the columns of each.
export type ImportType = 'clients' | 'produits' | 'factures' | 'devis';

export interface ImportField {
  key: string;
  label: string;
  required: boolean;
  sample: string;
  description: string;
}

export interface ImportTypeInfo {
  type: ImportType;
  label: string;
  text: string;
  table: ImportType;
  fields: ImportField[];
}

const f = (key: string, label: string, required: boolean, sample: string, description: string): ImportField => ({
  key,
  label,
  required,
  sample,
  description,
});

const CLIENTS: ImportField[] = [
  f('nom', 'Nom', true, 'Lemoine', 'Nom du contact ou de l\'entreprise'),
  f('prenom', 'Prénom', false, 'Claire', 'Prénom (particulier)'),
  f('entreprise', 'Entreprise', false, 'Lemoine Rénovation', 'Raison sociale'),
  f('email', 'Email', false, 'claire.lemoine@example.fr', 'Adresse email'),
  f('telephone', 'Téléphone', false, '0601020304', 'Numéro de téléphone'),
  f('adresse', 'Adresse', false, '12 rue de la Paix', 'Adresse postale'),
  f('code_postal', 'Code postal', false, '75001', 'Code postal'),
  f('ville', 'Ville', false, 'Paris', 'Ville'),
  f('siret', 'SIRET', false, '12345678901234', 'Numéro SIRET (14 chiffres)'),
  f('tva_intracommunautaire', 'TVA intracommunautaire', false, 'FR12345678901', 'Numéro de TVA intracommunautaire'),
  f('notes', 'Notes', false, 'Client fidèle', 'Notes libres'),
];

const PRODUITS: ImportField[] = [
  f('nom', 'Nom', true, 'Peinture intérieure', 'Désignation du produit/prestation'),
  f('reference', 'Référence', false, 'PEINT-INT-01', 'Code référence interne'),
  f('description', 'Description', false, 'Peinture acrylique...', 'Description détaillée'),
  f('categorie', 'Catégorie', false, 'Peinture', 'Catégorie ou famille'),
  f('unite', 'Unité', true, 'm²', 'Unité de mesure (m², h, u, forfait...)'),
  f('prix_ht', 'Prix HT (€)', true, '25.50', 'Prix unitaire hors taxes'),
  f('taux_tva', 'TVA (%)', true, '10', 'Taux de TVA applicable (0, 5.5, 10, 20)'),
];

const FACTURES: ImportField[] = [
  f('numero', 'Numéro', true, 'FAC-2024-001', "Numéro de la facture d'origine"),
  f('titre', 'Objet/Titre', true, 'Travaux salle de bain', 'Objet de la facture'),
  f('client_nom', 'Client (nom)', true, 'Lemoine Claire', 'Nom ou entreprise du client'),
  f('client_email', 'Client (email)', false, 'claire.lemoine@example.fr', 'Email du client (pour correspondance)'),
  f('date_emission', 'Date émission', true, '2024-01-15', "Date d'émission (YYYY-MM-DD ou DD/MM/YYYY)"),
  f('date_echeance', 'Date échéance', false, '2024-02-15', "Date d'échéance de paiement"),
  f('total_ht', 'Total HT (€)', true, '1500.00', 'Montant total hors taxes'),
  f('total_tva', 'Total TVA (€)', false, '300.00', 'Montant total de TVA'),
  f('total_ttc', 'Total TTC (€)', true, '1800.00', 'Montant total toutes taxes comprises'),
  f('statut_paiement', 'Statut paiement', false, 'payée', 'payée / impayée / en retard'),
  f('date_paiement', 'Date paiement', false, '2024-02-10', 'Date effective de paiement'),
  f('mode_paiement', 'Mode paiement', false, 'virement', 'Virement / chèque / espèces / carte'),
  f('notes', 'Notes', false, 'RG 5%', 'Notes ou mentions complémentaires'),
  f('type_document', 'Type document', false, 'facture', 'facture / avoir (pour distinguer les avoirs)'),
];

const DEVIS: ImportField[] = [
  f('numero', 'Numéro', true, 'DEV-2024-001', "Numéro du devis d'origine"),
  f('titre', 'Objet/Titre', true, 'Rénovation cuisine', 'Objet du devis'),
  f('client_nom', 'Client (nom)', true, 'Lemoine Claire', 'Nom ou entreprise du client'),
  f('client_email', 'Client (email)', false, 'claire.lemoine@example.fr', 'Email du client'),
  f('date_emission', 'Date émission', true, '2024-01-10', "Date d'émission (YYYY-MM-DD ou DD/MM/YYYY)"),
  f('date_validite', 'Date validité', false, '2024-04-10', 'Date de validité du devis'),
  f('total_ht', 'Total HT (€)', true, '8000.00', 'Montant total hors taxes'),
  f('total_tva', 'Total TVA (€)', false, '1600.00', 'Montant total de TVA'),
  f('total_ttc', 'Total TTC (€)', true, '9600.00', 'Montant total toutes taxes comprises'),
  f('statut', 'Statut', false, 'accepté', 'brouillon / envoyé / accepté / refusé'),
  f('notes', 'Notes', false, '', 'Notes complémentaires'),
];

export const IMPORT_TYPES: ImportTypeInfo[] = [
  { type: 'clients', label: 'Clients', text: "Importez votre base clients depuis n'importe quel logiciel", table: 'clients', fields: CLIENTS },
  { type: 'produits', label: 'Produits', text: 'Articles, prestations et tarifs de votre bibliothèque', table: 'produits', fields: PRODUITS },
  {
    type: 'factures',
    label: 'Factures & avoirs',
    text: 'Historique de facturation (archivage NF525 — lecture seule)',
    table: 'factures',
    fields: FACTURES,
  },
  { type: 'devis', label: 'Devis', text: 'Devis et propositions commerciales passés', table: 'devis', fields: DEVIS },
];

export function typeInfo(type: ImportType): ImportTypeInfo {
  return IMPORT_TYPES.find((t) => t.type === type)!;
}
