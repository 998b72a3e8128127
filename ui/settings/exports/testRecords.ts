// A small year of business for the export tests: two rates on one invoice,
// a cancelled invoice and its credit note, a paid one, a draft, and the
// years either side.
import { computeDocumentTotals, computeLineTotals } from '../../core/lines';
import type { Client, Devis, Facture, Ligne } from '../../core/records';
import { DEFAULT_PROFIL } from '../rules';
import type { StoreRecords } from './backupFile';

export const line = (id: string, quantite: number, prix_unitaire_ht: number, taux_tva: number): Ligne => {
  const l = { id, type: 'ligne', description: id, quantite, unite: 'u', prix_unitaire_ht, taux_tva } as const;
  return { ...l, ...computeLineTotals(l) } as Ligne;
};

export function invoice(id: string, numero: string, date_emission: string, lignes: Ligne[], over: Partial<Facture> = {}): Facture {
  return {
    id,
    numero,
    client_id: 'c-girard',
    chantier_id: null,
    titre: `Travaux ${numero}`,
    lignes,
    ...computeDocumentTotals(lignes),
    statut: 'emise',
    date_emission,
    notes: null,
    cgv: null,
    acomptes: [],
    emetteur_snapshot: null,
    created_at: `${date_emission}T08:00:00Z`,
    updated_at: `${date_emission}T08:00:00Z`,
    devis_id: null,
    bon_commande: null,
    sous_type: null,
    situation_numero: null,
    date_echeance: '',
    date_paiement: null,
    mode_paiement: null,
    penalites_retard: null,
    facturx_generated: false,
    pdp_status: null,
    avoir_de: null,
    annulee_par: null,
    chorus_status: null,
    chorus_id_depot: null,
    chorus_date_envoi: null,
    chorus_commentaire: null,
    ...over,
  };
}

/** The exact negation of an invoice, as the backend stores a credit note. */
export function creditNote(of: Facture, id: string, numero: string, date_emission: string): Facture {
  const lignes = of.lignes.map((l) => ({ ...l, id: `${l.id}-avoir`, prix_unitaire_ht: -l.prix_unitaire_ht, total_ht: -l.total_ht, total_ttc: -l.total_ttc }));
  return invoice(id, numero, date_emission, lignes, {
    client_id: of.client_id,
    sous_total_ht: -of.sous_total_ht,
    total_tva: -of.total_tva,
    total_ttc: -of.total_ttc,
    avoir_de: of.id,
  });
}

export const clients: Client[] = [
  { id: 'c-girard', nom: 'Girard', prenom: 'Paul', entreprise: 'Maçonnerie "Girard"', siret: '73282932000074' },
  { id: 'c-morel', nom: 'Morel', prenom: 'Anne', entreprise: null, siret: null },
  { id: 'c-absent', nom: 'Sans document', prenom: null, entreprise: null, siret: null },
].map((c) => ({ email: null, telephone: null, adresse: null, code_postal: null, ville: null, adresse_livraison: null, code_postal_livraison: null, ville_livraison: null, tva_intracommunautaire: null, notes: null, ...c }) as Client);

// 1,000.00 at 20 % and 200.00 at 10 %: 1,200.00 HT, 220.00 VAT, 1,420.00 TTC.
export const twoRates = invoice('f-1', 'F2025-001', '2025-03-10', [line('pose', 10, 100, 20), line('isolation', 4, 50, 10)]);
// Cancelled in another year than its credit note's.
export const cancelled = invoice('f-0', 'F2024-099', '2024-12-31', [line('reprise', 3, 33.33, 20)], { statut: 'annulee', annulee_par: 'a-1', client_id: 'c-morel' });
export const itsCredit = creditNote(cancelled, 'a-1', 'AV2025-001', '2025-01-01');
// Cancelled and credited within the year: the two net to zero.
export const cancelledInYear = invoice('f-2', 'F2025-002', '2025-06-15', [line('enduit', 1, 845.5, 5.5)], { statut: 'annulee', annulee_par: 'a-2', client_id: 'c-morel' });
export const itsCreditInYear = creditNote(cancelledInYear, 'a-2', 'AV2025-002', '2025-06-20');
export const paid = invoice('f-3', 'F2025-003', '2025-12-31', [line('dalle', 1, 1234.5, 20)], { statut: 'payee', date_paiement: '2026-01-05', chantier_id: 'ch-1' });
export const draft = invoice('f-4', 'BROUILLON-M4X2-ABCDE', '2025-07-01', [line('devis', 1, 99, 20)], { statut: 'brouillon' });
export const nextYear = invoice('f-5', 'F2026-001', '2026-01-01', [line('toit', 1, 500, 20)]);

export const factures = [nextYear, draft, paid, itsCreditInYear, cancelledInYear, itsCredit, cancelled, twoRates];

const quote = (id: string, date_emission: string, client_id: string, chantier_id: string | null): Devis =>
  ({ id, numero: id, client_id, chantier_id, titre: id, lignes: [], sous_total_ht: 0, total_tva: 0, total_ttc: 0, statut: 'envoye', date_emission, date_validite: '', conditions_paiement: null, notes: null, cgv: null, acomptes: [], emetteur_snapshot: null, created_at: '', updated_at: '' }) as Devis;

export const records: StoreRecords = {
  profil: { ...DEFAULT_PROFIL, nom: 'Bâtir Ouest', siret: '732 829 320 00074' },
  clients,
  devis: [quote('D2025-001', '2025-02-01', 'c-girard', 'ch-2'), quote('D2024-010', '2024-11-02', 'c-absent', null)],
  factures,
  chantiers: [
    { id: 'ch-1', nom: 'Dalle' },
    { id: 'ch-2', nom: 'Isolation' },
    { id: 'ch-3', nom: 'Autre' },
  ] as unknown as StoreRecords['chantiers'],
  produits: [{ id: 'p-1', nom: 'Ciment' }] as unknown as StoreRecords['produits'],
};
