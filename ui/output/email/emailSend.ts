// Upload of the PDF and call of the server function that sends it, then the
// reader of the sending log.
import { FunctionsHttpError, type SupabaseClient } from '@supabase/supabase-js';
import { attachmentPath, EMAIL_BUCKET, type EmailDocumentType } from './emailText';

export interface EmailRequest {
  to: string;
  subject: string;
  body: string;
  type: EmailDocumentType;
  numero: string;
  senderName: string;
  documentId: string;
}

const messageOf = (e: unknown) => (e instanceof Error ? e.message : e == null ? '' : String((e as { message?: unknown }).message ?? e));

/** The text shown for a failed call: the reply's `error`, else the failure's message, else "Erreur inconnue". */
async function functionFailureText(error: unknown): Promise<string> {
  if (error instanceof FunctionsHttpError) {
    try {
      const reply = (await (error.context as Response).clone().json()) as { error?: unknown };
      if (typeof reply?.error === 'string' && reply.error.trim() !== '') return reply.error;
    } catch {
      // not JSON: fall back to the failure's message
    }
  }
  return messageOf(error) || 'Erreur inconnue';
}

/** Returns the storage path used; throws an Error whose message is the text to show. */
export async function sendDocumentEmail(client: SupabaseClient, pdf: Blob, request: EmailRequest, now: () => number = Date.now): Promise<string> {
  const pdfFilename = `${request.numero}.pdf`;
  const { data: userData, error: userError } = await client.auth.getUser();
  const user = userData?.user;
  if (userError || !user) throw new Error('Erreur preparation PDF : Utilisateur non authentifie');
  const pdfStoragePath = attachmentPath(user.id, request.documentId, pdfFilename, now());
  const { error: uploadError } = await client.storage.from(EMAIL_BUCKET).upload(pdfStoragePath, pdf, { contentType: 'application/pdf', upsert: false });
  if (uploadError) throw new Error(`Erreur preparation PDF : Upload PDF impossible : ${uploadError.message}`);
  const { error } = await client.functions.invoke('send-document-email', {
    body: {
      to: request.to.trim(),
      subject: request.subject,
      body: request.body,
      pdfFilename,
      type: request.type,
      numero: request.numero,
      senderName: request.senderName,
      documentId: request.documentId,
      pdfStoragePath,
    },
  });
  if (error) throw new Error(await functionFailureText(error));
  return pdfStoragePath;
}

export interface EmailLogEntry {
  documentId: string;
  sentAt: string;
  toEmail: string;
  statut: string;
}

interface LogRow {
  document_id: string;
  sent_at: string;
  to_email: string;
  statut: string;
}

/** The most recent sending of each document; rows come latest first. */
export function latestSendings(rows: readonly LogRow[]): Map<string, EmailLogEntry> {
  const map = new Map<string, EmailLogEntry>();
  for (const r of rows) {
    if (!map.has(r.document_id)) map.set(r.document_id, { documentId: r.document_id, sentAt: r.sent_at, toEmail: r.to_email, statut: r.statut });
  }
  return map;
}

/** Null when the read failed, so that the caller keeps what it had. */
export async function readEmailLog(client: SupabaseClient, documentIds: readonly string[]): Promise<Map<string, EmailLogEntry> | null> {
  if (documentIds.length === 0) return null;
  const { data, error } = await client
    .from('resend_log')
    .select('document_id, sent_at, to_email, statut')
    .in('document_id', [...documentIds])
    .eq('statut', 'sent')
    .order('sent_at', { ascending: false });
  if (error || !Array.isArray(data)) return null;
  return latestSendings(data as LogRow[]);
}
