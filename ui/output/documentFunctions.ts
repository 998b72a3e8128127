// Quote and invoice PDFs and Factur-X XML, produced by the backend's document
// engine through its server functions.
import { FunctionsHttpError } from '@supabase/supabase-js';
import { getSupabase } from '../core/backend';
import type { Client, Devis, Facture, Profil } from '../core/records';

export type WithClient<T> = T & { client?: Client | null };

export interface FunctionResult {
  data: Blob | string;
  /** The default file name the engine gives in Content-Disposition, when it gives one. */
  fileName: string | null;
}

/** The file name of a Content-Disposition header, its UTF-8 form first. */
export function fileNameOfDisposition(header: string | null | undefined): string | null {
  if (!header) return null;
  const extended = /filename\*\s*=\s*UTF-8''([^;]+)/i.exec(header);
  if (extended?.[1]) {
    try {
      return decodeURIComponent(extended[1].trim());
    } catch {
      // fall back to the plain name
    }
  }
  const plain = /filename\s*=\s*"([^"]*)"/i.exec(header) ?? /filename\s*=\s*([^;]+)/i.exec(header);
  return plain?.[1]?.trim() || null;
}

// The engine answers a refusal as {"error": message}; that message is what the user sees.
async function failureOf(error: unknown): Promise<Error> {
  if (error instanceof FunctionsHttpError) {
    const response = error.context as Response | undefined;
    let message = '';
    try {
      const text = (await response?.text()) ?? '';
      try {
        const body = JSON.parse(text) as { error?: unknown; message?: unknown };
        message = String(body.error ?? body.message ?? '');
      } catch {
        message = text;
      }
    } catch {
      message = '';
    }
    return new Error(message || `Fonction serveur en echec (HTTP ${response?.status ?? '?'})`);
  }
  if (error instanceof Error) return error;
  return new Error(String(error));
}

export async function callDocumentFunction(name: string, body: Record<string, unknown>): Promise<FunctionResult> {
  const { data, error, response } = await getSupabase().functions.invoke(name, { body });
  if (error) throw await failureOf(error);
  const fileName = fileNameOfDisposition(response?.headers.get('Content-Disposition'));
  if (data instanceof Blob || typeof data === 'string') return { data, fileName };
  throw new Error(`Reponse inattendue de la fonction serveur ${name}.`);
}

async function documentPdf(type: 'devis' | 'facture', document: object, profil: Profil): Promise<Blob> {
  const { data } = await callDocumentFunction('document-pdf', { type, document, profil });
  const bytes = typeof data === 'string' ? new TextEncoder().encode(data) : await data.arrayBuffer();
  return new Blob([bytes], { type: 'application/pdf' });
}

export function genererDevisPDFBlob(devis: WithClient<Devis>, profil: Profil): Promise<Blob> {
  return documentPdf('devis', devis, profil);
}

export function genererFacturePDFBlob(facture: WithClient<Facture>, profil: Profil): Promise<Blob> {
  return documentPdf('facture', facture, profil);
}

/** The Factur-X XML text of an invoice or credit note. */
export async function genererFacturXML(facture: WithClient<Facture>, profil: Profil): Promise<string> {
  const { data } = await callDocumentFunction('facturx-xml', { document: facture, profil });
  return typeof data === 'string' ? data : await data.text();
}
