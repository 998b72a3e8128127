// Default texts of the e-mail dialog and the markup the server function sends.
import { formatEuro } from '../../core/format';

export type EmailDocumentType = 'devis' | 'facture' | 'avoir';

export const TITLE_WORDS: Record<EmailDocumentType, string> = { devis: 'Devis', facture: 'Facture', avoir: 'Avoir' };

export const EMAIL_BUCKET = 'document-email-attachments';

export function defaultSubject(type: EmailDocumentType, numero: string, senderName: string | null | undefined): string {
  const base = `${TITLE_WORDS[type]} ${numero}`;
  return senderName ? `${base} — ${senderName}` : base;
}

/** The client's company, else first name and name. */
export function emailClientName(client: { entreprise?: string | null; prenom?: string | null; nom?: string | null } | null | undefined): string {
  if (!client) return '';
  if (client.entreprise) return client.entreprise;
  return `${client.prenom ?? ''} ${client.nom ?? ''}`.trim();
}

/** 1234.5 gives "1234.50": no currency sign, a decimal point. */
// Written the French way, with its euro sign: "2 454,41 €".
export const emailAmount = (totalTtc: unknown): string => formatEuro(Number(totalTtc) || 0);

export interface EmailBodyValues {
  clientName: string;
  numero: string;
  senderName: string;
  amount: string;
}

const greeting = (clientName: string) => (clientName ? `Bonjour ${clientName},` : 'Bonjour,');
const closing = (senderName: string) => (senderName ? `Cordialement,\n${senderName}` : 'Cordialement,');

export function devisEmailBody(v: EmailBodyValues): string {
  return [
    greeting(v.clientName),
    `Veuillez trouver ci-joint notre devis ${v.numero} d'un montant de ${v.amount} TTC.`,
    "N'hesitez pas a nous contacter pour toute question ou pour valider ce devis.",
    closing(v.senderName),
  ].join('\n\n');
}

export function factureEmailBody(v: EmailBodyValues & { avoir: boolean }): string {
  const paragraphs = [greeting(v.clientName), `Veuillez trouver ci-joint notre ${v.avoir ? 'avoir' : 'facture'} ${v.numero} d'un montant de ${v.amount} TTC.`];
  if (!v.avoir) paragraphs.push('Merci de proceder au reglement selon les conditions mentionnees sur le document.');
  paragraphs.push(closing(v.senderName));
  return paragraphs.join('\n\n');
}

const ENTITIES: Record<string, string> = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };

/** Paragraphs at runs of blank lines, escaped, single breaks as "<br/>". */
export function emailBodyMarkup(text: string): string {
  return text
    .replace(/\r\n?/g, '\n')
    // A line holding only spaces is as empty as a bare one.
    .split(/\n(?:[ \t]*\n)+/)
    .map((p) => p.trim())
    .filter((p) => p !== '')
    .map((p) => `<p>${p.replace(/[&<>"']/g, (c) => ENTITIES[c]!).replace(/\n/g, '<br/>')}</p>`)
    .join('\n');
}

const pathPart = (text: string) => text.replace(/[^A-Za-z0-9._-]/g, '_').slice(0, 120);

/** "{user}/{document}/{time}-{file}" in the attachments bucket. */
export function attachmentPath(userId: string, documentId: string, pdfFilename: string, nowMs: number): string {
  return `${userId}/${pathPart(documentId || 'document')}/${nowMs}-${pathPart(pdfFilename)}`;
}
