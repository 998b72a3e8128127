// The invoices page's changes, each one backend call.
import { dbCreateFacture, dbUpdateDevis, dbUpdateFacture, nowIso, type Devis, type Facture, type Profil } from '../../core';
import { callDocumentFunction, downloadBlob, facturePdfWithXmlFileName, type WithClient } from '../../output';
import { duplicateInput } from './rules';

export const marquerPayee = (f: Facture, date_paiement: string, mode_paiement: string) =>
  dbUpdateFacture({ ...f, statut: 'payee', date_paiement, mode_paiement, updated_at: nowIso() });

export const annulerPaiement = (f: Facture) => dbUpdateFacture({ ...f, statut: 'emise', date_paiement: null, mode_paiement: null, updated_at: nowIso() });

export const marquerEnvoyee = (f: Facture) => dbUpdateFacture({ ...f, statut: 'envoyee', updated_at: nowIso() });

export const dupliquerFacture = (f: Facture) => dbCreateFacture(duplicateInput(f));

/** The engine's PDF/A-3 with the Factur-X XML embedded, as one download. */
export async function telechargerFacturXPDF(facture: WithClient<Facture>, profil: Profil): Promise<void> {
  const { data, fileName } = await callDocumentFunction('facturx-pdf', { document: facture, profil });
  const bytes = typeof data === 'string' ? new TextEncoder().encode(data) : await data.arrayBuffer();
  downloadBlob(new Blob([bytes], { type: 'application/pdf' }), fileName ?? facturePdfWithXmlFileName(facture).replace(/\.pdf$/, '_factur-x.pdf'));
}

/**
 * An invoice of a quote that leaves the draft state accepts that quote, wherever it is issued:
 * the accepted quote, or null when there is nothing to change.
 */
export async function acceptQuoteOfIssued(before: Facture | undefined, saved: Facture, quotes: readonly Devis[]): Promise<Devis | null> {
  if (!saved.devis_id || saved.avoir_de || saved.statut === 'brouillon') return null;
  if (before && before.statut !== 'brouillon') return null;
  const quote = quotes.find((d) => d.id === saved.devis_id);
  if (!quote || quote.statut === 'accepte') return null;
  return dbUpdateDevis({ ...quote, statut: 'accepte' });
}
