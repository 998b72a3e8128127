// A small ledger where invoices are cancelled by credit notes: a standard invoice cancelled
// in a later month, a paid invoice cancelled later, a quote billed by deposit + progress +
// final whose final is cancelled, and a quote whose only invoice is cancelled.
import type { Devis, Facture, Ligne } from '../records';

export const TODAY = '2026-06-01';

const invoice = (over: Partial<Facture> & Pick<Facture, 'id'>): Facture => ({
  numero: over.id,
  client_id: 'c1',
  chantier_id: null,
  titre: over.id,
  lignes: [],
  sous_total_ht: 0,
  total_tva: 0,
  total_ttc: 0,
  statut: 'emise',
  date_emission: '2026-01-01',
  notes: null,
  cgv: null,
  acomptes: [],
  emetteur_snapshot: null,
  created_at: '2026-01-01T08:00:00Z',
  updated_at: '2026-01-01T08:00:00Z',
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
});

const line = (id: string, total_ht: number, over: Partial<Ligne> = {}): Ligne =>
  ({ id, type: 'ligne', description: id, quantite: 1, prix_unitaire_ht: total_ht, taux_tva: 20, total_ht, ...over }) as Ligne;

/** The exact negation of an invoice, as stored: negative lines and totals, no due date. */
function creditNote(of: Facture, id: string, date_emission: string, over: Partial<Facture> = {}): Facture {
  return invoice({
    id,
    devis_id: of.devis_id,
    chantier_id: of.chantier_id,
    client_id: of.client_id,
    sous_type: of.sous_type,
    lignes: of.lignes.map((l) => ({ ...l, quantite: -Number(l.quantite), total_ht: -Number(l.total_ht) })),
    sous_total_ht: -of.sous_total_ht,
    total_tva: -of.total_tva,
    total_ttc: -of.total_ttc,
    date_emission,
    avoir_de: of.id,
    ...over,
  });
}

const cancelled = (f: Facture, by: string): Facture => ({ ...f, statut: 'annulee', annulee_par: by });

// 1,200.00 TTC, issued in January, never paid, cancelled in February.
const a = invoice({ id: 'F-A', chantier_id: 'W', sous_total_ht: 1000, total_tva: 200, total_ttc: 1200, date_emission: '2026-01-20', date_echeance: '2026-02-19' });
// 600.00 TTC paid in March, cancelled in April; its credit note got a due date from an earlier version.
const b = invoice({ id: 'F-B', sous_total_ht: 500, total_tva: 100, total_ttc: 600, date_emission: '2026-03-01', date_echeance: '2026-03-31', statut: 'payee', date_paiement: '2026-03-05' });

export const Q1: Devis = {
  id: 'Q1', numero: 'D-2026-001', client_id: 'c1', chantier_id: 'W', titre: 'Maison', statut: 'accepte',
  lignes: [line('L1', 3000), line('L2', 2113.36)], sous_total_ht: 5113.36, total_tva: 1022.67, total_ttc: 6136.03,
  date_emission: '2026-01-02', date_validite: '2026-02-02', conditions_paiement: null, notes: null, cgv: null, acomptes: [],
  emetteur_snapshot: null, created_at: '2026-01-02T08:00:00Z', updated_at: '2026-01-02T08:00:00Z',
};
export const Q2: Devis = { ...Q1, id: 'Q2', numero: 'D-2026-002', chantier_id: null, lignes: [line('M1', 2000)], sous_total_ht: 2000, total_tva: 400, total_ttc: 2400 };

const deposit = invoice({ id: 'F-D1', devis_id: 'Q1', chantier_id: 'W', sous_type: 'acompte', sous_total_ht: 1534, total_tva: 306.8, total_ttc: 1840.8, date_emission: '2026-01-05', statut: 'payee', date_paiement: '2026-01-10' });
const situation = invoice({
  id: 'F-S1', devis_id: 'Q1', chantier_id: 'W', sous_type: 'situation', situation_numero: 1,
  lignes: [line('S1-1', 1500, { source_ligne_id: 'L1', avt_cumul: 50 }), line('S1-2', 545.35, { source_ligne_id: 'L2', avt_cumul: 25 })],
  sous_total_ht: 2045.35, total_tva: 409.07, total_ttc: 2454.42, date_emission: '2026-05-01', statut: 'payee', date_paiement: '2026-05-10',
});
const final = invoice({ id: 'F-F1', devis_id: 'Q1', chantier_id: 'W', sous_type: 'finale', sous_total_ht: 1534.01, total_tva: 306.8, total_ttc: 1840.81, date_emission: '2026-05-20', date_echeance: '2026-05-25' });
// Q2's only invoice: a progress invoice at 40 %, cancelled.
const onlyOne = invoice({
  id: 'F-S2', devis_id: 'Q2', sous_type: 'situation', situation_numero: 1, lignes: [line('S2-1', 800, { source_ligne_id: 'M1', avt_cumul: 40 })],
  sous_total_ht: 800, total_tva: 160, total_ttc: 960, date_emission: '2026-04-01', date_echeance: '2026-04-30',
});

export const ledger: Facture[] = [
  cancelled(a, 'AV-A'),
  creditNote(a, 'AV-A', '2026-02-10'),
  cancelled(b, 'AV-B'),
  creditNote(b, 'AV-B', '2026-04-02', { date_echeance: '2026-04-02' }),
  deposit,
  situation,
  cancelled(final, 'AV-F'),
  creditNote(final, 'AV-F', '2026-05-28'),
  cancelled(onlyOne, 'AV-S2'),
  creditNote(onlyOne, 'AV-S2', '2026-05-03'),
];
