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

/** A failed sending: its message is the text to show; `code` is the server's, when it gave one. */
export class EmailSendError extends Error {
  constructor(
    message: string,
    readonly code: string | null = null,
  ) {
    super(message);
    this.name = 'EmailSendError';
  }
}

/** The server's code for "this server cannot send mail". */
export const MAIL_NOT_CONFIGURED = 'mail_not_configured';

/** The failure of a call: the reply's `error` (else the failure's message, else "Erreur inconnue") and its `code`. */
async function functionFailure(error: unknown): Promise<EmailSendError> {
  if (error instanceof FunctionsHttpError) {
    try {
      const reply = (await (error.context as Response).clone().json()) as { error?: unknown; code?: unknown };
      const code = typeof reply?.code === 'string' ? reply.code : null;
      if (typeof reply?.error === 'string' && reply.error.trim() !== '') return new EmailSendError(reply.error, code);
      return new EmailSendError(messageOf(error) || 'Erreur inconnue', code);
    } catch {
      // not JSON: fall back to the failure's message
    }
  }
  return new EmailSendError(messageOf(error) || 'Erreur inconnue');
}

/** Returns the storage path used; throws an Error whose message is the text to show (an EmailSendError once the server answered). */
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
  if (error) throw await functionFailure(error);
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

// Every id travels in the address: 150 of them stay far below the header limits of servers and proxies.
const IDS_PER_READ = 150;
const READS_AT_ONCE = 4;

/**
 * The latest sending of each listed document, read in slices of ids with a few
 * requests at a time, so that any number of documents can be listed. Empty
 * when nothing is listed; a failed read throws, in French.
 */
export async function readEmailLog(client: SupabaseClient, documentIds: readonly string[]): Promise<Map<string, EmailLogEntry>> {
  const slices: string[][] = [];
  for (let i = 0; i < documentIds.length; i += IDS_PER_READ) slices.push(documentIds.slice(i, i + IDS_PER_READ));
  const found = new Map<string, EmailLogEntry>();
  let next = 0;
  const worker = async () => {
    while (next < slices.length) {
      const ids = slices[next++]!;
      const { data, error } = await client
        .from('resend_log')
        .select('document_id, sent_at, to_email, statut')
        .in('document_id', ids)
        .eq('statut', 'sent')
        .order('sent_at', { ascending: false });
      if (error || !Array.isArray(data)) throw new Error(`Les envois par e-mail n'ont pas pu être lus : ${error?.message || 'réponse vide'}`);
      // Slices hold distinct ids, so each document's latest sending is within its own slice.
      for (const [id, entry] of latestSendings(data as LogRow[])) found.set(id, entry);
    }
  };
  await Promise.all(Array.from({ length: Math.min(READS_AT_ONCE, slices.length) }, worker));
  return found;
}
