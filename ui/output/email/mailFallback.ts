// Without mail on the server, the user sends the document from their own
// mail program: the PDF is saved, then a mailto: link opens a new message
// with the recipient, the subject and the text already written.
import { desktopShell } from '../../frame/shell';
import { enregistrerPDF } from '../saving';
import { EmailSendError, MAIL_NOT_CONFIGURED } from './emailSend';

/** True when the failure says this server sends no mail at all (not a refusal of this message). */
export const isMailUnavailable = (error: unknown): boolean => error instanceof EmailSendError && error.code === MAIL_NOT_CONFIGURED;

// RFC 6068: the address as it is, everything else percent-encoded, line breaks as CRLF.
const encodeAddress = (address: string) => encodeURIComponent(address).replace(/%40/g, '@');
const encodeText = (text: string) => encodeURIComponent(text.replace(/\r\n?/g, '\n').replace(/\n/g, '\r\n'));

/** "mailto:{to}?subject=…&body=…", the message as plain text. */
export function mailtoLink(to: string, subject: string, text: string): string {
  const fields = [`subject=${encodeText(subject)}`];
  if (text.trim() !== '') fields.push(`body=${encodeText(text)}`);
  return `mailto:${encodeAddress(to.trim())}?${fields.join('&')}`;
}

/** Opens the link in the user's mail program: through the desktop window's opener, or as a link of the page. */
export async function openMailProgram(link: string): Promise<void> {
  const shell = desktopShell() as { open?: (target: string) => Promise<void> } | null;
  if (shell?.open) return shell.open(link);
  const anchor = document.createElement('a');
  anchor.href = link;
  anchor.style.display = 'none';
  document.body.appendChild(anchor);
  anchor.click();
  anchor.remove();
}

/** Saves the PDF under its sending name, then opens the prepared message. */
export async function downloadAndOpenMailProgram(pdf: Blob, pdfFilename: string, to: string, subject: string, text: string): Promise<void> {
  await enregistrerPDF(pdf, pdfFilename);
  await openMailProgram(mailtoLink(to, subject, text));
}
