// What follows an invoice created from a quote: the store learns of it, and an issued invoice
// marks the quote as accepted.
import { dbUpdateDevis, type Devis, type Facture } from '../../core';

export interface InvoiceStore {
  addFacture: (facture: Facture) => void;
  updateDevis: (devis: Devis) => void;
}

/** The quote given is the stored one, not the form's prepared copy with replaced lines. */
export async function recordQuoteInvoice(facture: Facture, devis: Devis, store: InvoiceStore): Promise<void> {
  store.addFacture(facture);
  if (facture.statut === 'brouillon') return;
  const saved = await dbUpdateDevis({ ...devis, statut: 'accepte' });
  store.updateDevis(saved);
}
