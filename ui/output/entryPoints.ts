// What the quote and invoice pages run for their PDF buttons: the client is
// looked up and attached, the profile is required, and a failure is shown
// with the action's own prefix.
import type { Client, Devis, Facture, Profil } from '../core/records';
import { errorText } from '../kit/errors';
import { genererDevisPDFBlob, genererFacturePDFBlob, type WithClient } from './documentFunctions';
import { devisPdfFileName, facturePdfFileName } from './fileNames';
import { telechargerDevisPDF, telechargerFacturePDF } from './saving';

export const PROFIL_REQUIS = "Renseignez d'abord les informations de votre entreprise dans les Paramètres.";

export const PDF_ERROR_PREFIX = {
  apercuDevis: 'Erreur aperçu PDF : ',
  apercuFacture: 'Erreur apercu PDF : ',
  telechargement: 'Erreur PDF : ',
} as const;

/** What the preview dialog shows. */
export interface PdfPreviewRequest {
  blob: Blob;
  title: string;
  fileName: string;
}

/** Raised when the action cannot start; its message is shown as it is. */
export class MissingProfileError extends Error {
  constructor() {
    super(PROFIL_REQUIS);
  }
}

export function withClient<T extends { client_id: string }>(document: T, clients: readonly Client[]): WithClient<T> {
  return { ...document, client: clients.find((c) => c.id === document.client_id) ?? null };
}

function requireProfil(profil: Profil | null | undefined): Profil {
  if (!profil) throw new MissingProfileError();
  return profil;
}

export async function devisPreview(devis: Devis, clients: readonly Client[], profil: Profil | null): Promise<PdfPreviewRequest> {
  const p = requireProfil(profil);
  const blob = await genererDevisPDFBlob(withClient(devis, clients), p);
  return { blob, title: `Aperçu devis ${devis.numero}`, fileName: devisPdfFileName(devis) };
}

export async function facturePreview(facture: Facture, clients: readonly Client[], profil: Profil | null): Promise<PdfPreviewRequest> {
  const p = requireProfil(profil);
  const blob = await genererFacturePDFBlob(withClient(facture, clients), p);
  return { blob, title: `Aperçu facture ${facture.numero}`, fileName: facturePdfFileName(facture) };
}

/** The text an entry point shows for a failure. */
export function pdfFailureText(prefix: string, error: unknown): string {
  if (error instanceof MissingProfileError) return error.message;
  return `${prefix}${errorText(error)}`;
}

const show = (text: string) => window.alert(text);

/** "Visualiser PDF" of a quote: the preview request, or null once the failure is shown. */
export async function visualiserDevisPDF(devis: Devis, clients: readonly Client[], profil: Profil | null): Promise<PdfPreviewRequest | null> {
  try {
    return await devisPreview(devis, clients, profil);
  } catch (e) {
    show(pdfFailureText(PDF_ERROR_PREFIX.apercuDevis, e));
    return null;
  }
}

export async function visualiserFacturePDF(facture: Facture, clients: readonly Client[], profil: Profil | null): Promise<PdfPreviewRequest | null> {
  try {
    return await facturePreview(facture, clients, profil);
  } catch (e) {
    show(pdfFailureText(PDF_ERROR_PREFIX.apercuFacture, e));
    return null;
  }
}

/** "Télécharger PDF" of a quote; true when the file was handed over. */
export async function telechargerDevisDepuisPage(devis: Devis, clients: readonly Client[], profil: Profil | null): Promise<boolean> {
  try {
    await telechargerDevisPDF(withClient(devis, clients), requireProfil(profil));
    return true;
  } catch (e) {
    show(pdfFailureText(PDF_ERROR_PREFIX.telechargement, e));
    return false;
  }
}

export async function telechargerFactureDepuisPage(facture: Facture, clients: readonly Client[], profil: Profil | null): Promise<boolean> {
  try {
    await telechargerFacturePDF(withClient(facture, clients), requireProfil(profil));
    return true;
  } catch (e) {
    show(pdfFailureText(PDF_ERROR_PREFIX.telechargement, e));
    return false;
  }
}
