// The quotes page's changes to a quote, each one backend call.
import { dbCreateDevis, dbUpdateDevis, nowIso, type Devis, type DevisStatut } from '../../core';
import { statusChangeRefusal } from './derived';

export type StatusChange = { refusal: string } | { devis: Devis } | { unchanged: true };

/** Applies the guards in order, then saves the new status. */
export async function changeDevisStatus(devis: Devis, statut: DevisStatut, locked: boolean): Promise<StatusChange> {
  if (statut === devis.statut) return { unchanged: true };
  const refusal = statusChangeRefusal(devis.statut, statut, locked);
  if (refusal) return { refusal };
  return { devis: await dbUpdateDevis({ ...devis, statut, updated_at: nowIso() }) };
}

/** A draft copy of the quote, without work site nor deposits. */
export function duplicateDevis(devis: Devis): Promise<Devis> {
  return dbCreateDevis({
    client_id: devis.client_id,
    titre: `Copie - ${devis.titre}`,
    lignes: devis.lignes,
    sous_total_ht: devis.sous_total_ht,
    total_tva: devis.total_tva,
    total_ttc: devis.total_ttc,
    statut: 'brouillon',
    date_emission: devis.date_emission,
    date_validite: devis.date_validite,
    conditions_paiement: devis.conditions_paiement,
    cgv: devis.cgv,
    notes: devis.notes,
    acomptes: [],
    chantier_id: null,
  });
}
