// The table rows of the quotes page, derived once per store change.
import { rentabiliteDocument, scoreDevis, type Devis, type Facture, type Profil } from '../../core';
import { clientName, invoicingOf, type Lookups } from './derived';
import type { DevisRowData } from './DevisRow';

export type DevisSortKey =
  | 'numero'
  | 'client'
  | 'chantier'
  | 'titre'
  | 'date_emission'
  | 'date_validite'
  | 'sous_total_ht'
  | 'total_ttc'
  | 'statut';

export function devisRowData(
  devis: Devis,
  lookups: Lookups,
  factures: readonly Facture[],
  profil: Profil | null,
  tauxMargeMin: number,
): DevisRowData {
  const client = lookups.clients.get(devis.client_id);
  const chantier = devis.chantier_id ? lookups.chantiers.get(devis.chantier_id) : undefined;
  const { score } = scoreDevis({
    client,
    profil,
    titre: devis.titre,
    lignes: devis.lignes ?? [],
    dateEmission: devis.date_emission,
    dateValidite: devis.date_validite,
    conditions: devis.conditions_paiement,
    cgv: devis.cgv,
    chantierId: devis.chantier_id,
    tauxMargeMin,
  });
  return {
    devis,
    clientLabel: clientName(client),
    chantier,
    invoicing: invoicingOf(devis, factures),
    marge: rentabiliteDocument(devis.lignes),
    score,
    sentTo: null,
  };
}

export function sortValue(row: DevisRowData, key: DevisSortKey): unknown {
  switch (key) {
    case 'client':
      return row.clientLabel;
    case 'chantier':
      return row.chantier?.nom ?? '';
    case 'numero':
      return row.devis.numero;
    default:
      return row.devis[key];
  }
}
