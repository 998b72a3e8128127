// Saving and opening generated files: in the desktop window through its save
// dialog and file service; in an ordinary browser a download under the
// default name, or a new tab.
import type { Devis, Facture, Profil } from '../core/records';
import { desktopShell, type DesktopShell } from '../frame/shell';
import { genererDevisPDFBlob, genererFacturePDFBlob, genererFacturXML, type WithClient } from './documentFunctions';
import { devisPdfFileName, facturePdfFileName } from './fileNames';

const messageOf = (e: unknown) => (e instanceof Error ? e.message : String(e));

/** Starts a download of the bytes under the given name; the object address is released at once. */
export function downloadBlob(blob: Blob, fileName: string): void {
  const url = URL.createObjectURL(blob);
  try {
    const link = document.createElement('a');
    link.href = url;
    link.download = fileName;
    link.rel = 'noopener';
    link.style.display = 'none';
    document.body.appendChild(link);
    link.click();
    link.remove();
  } finally {
    URL.revokeObjectURL(url);
  }
}

/** The desktop window's file services. */
interface ShellFiles {
  saveFile(options: { defaultPath: string; filters: { name: string; extensions: string[] }[] }): Promise<string | null>;
  writeFile(path: string, bytes: Uint8Array): Promise<void>;
  open(target: string): Promise<void>;
}

function shellFiles(): ShellFiles | null {
  const shell = desktopShell() as (DesktopShell & Partial<ShellFiles>) | null;
  return shell?.saveFile && shell.writeFile && shell.open ? (shell as ShellFiles) : null;
}

const pdfBlob = (bytes: Blob | Uint8Array) =>
  bytes instanceof Blob ? bytes : new Blob([bytes as Uint8Array<ArrayBuffer>], { type: 'application/pdf' });

/**
 * Saves the PDF. In the window: the save dialog, then the bytes written to the
 * chosen path, which is the result (nothing when the user cancels). In a
 * browser it is a download and the result is nothing.
 */
export async function enregistrerPDF(bytes: Blob | Uint8Array, fileName: string): Promise<string | null> {
  try {
    const blob = pdfBlob(bytes);
    const shell = shellFiles();
    if (shell) {
      const path = await shell.saveFile({ defaultPath: fileName, filters: [{ name: 'PDF', extensions: ['pdf'] }] });
      if (!path) return null;
      await shell.writeFile(path, new Uint8Array(await blob.arrayBuffer()));
      return path;
    }
    downloadBlob(blob, fileName);
    return null;
  } catch (e) {
    throw new Error(`Enregistrement PDF impossible : ${messageOf(e)}`);
  }
}

/** In the window: saved where the user says, then shown by the system's PDF application. In a browser: a new tab that gets no access to this page. */
export async function ouvrirPDF(bytes: Blob | Uint8Array, fileName: string): Promise<void> {
  const shell = shellFiles();
  if (shell) {
    const path = await enregistrerPDF(bytes, fileName);
    if (!path) return;
    try {
      await shell.open(path);
    } catch (e) {
      throw new Error(`Ouverture PDF impossible : ${messageOf(e)}`);
    }
    return;
  }
  try {
    const url = URL.createObjectURL(pdfBlob(bytes));
    window.open(url, '_blank', 'noopener,noreferrer');
    // The new tab needs the address while it loads.
    setTimeout(() => URL.revokeObjectURL(url), 60_000);
  } catch (e) {
    throw new Error(`Ouverture PDF impossible : ${messageOf(e)}`);
  }
}

export async function telechargerDevisPDF(devis: WithClient<Devis>, profil: Profil): Promise<string | null> {
  const blob = await genererDevisPDFBlob(devis, profil);
  return enregistrerPDF(blob, devisPdfFileName(devis));
}

export async function telechargerFacturePDF(facture: WithClient<Facture>, profil: Profil): Promise<string | null> {
  const blob = await genererFacturePDFBlob(facture, profil);
  return enregistrerPDF(blob, facturePdfFileName(facture));
}

export const facturXmlFileName = (facture: Pick<Facture, 'numero'>) => `${facture.numero}_factur-x.xml`;

/** "{numero}_{client}.pdf", the client's name with its white space as "_". */
export function facturePdfWithXmlFileName(facture: WithClient<Pick<Facture, 'numero'>>): string {
  const nom = facture.client?.nom?.trim();
  return `${facture.numero}_${nom ? nom.replace(/\s+/g, '_') : 'client'}.pdf`;
}

export async function telechargerFacturXML(facture: WithClient<Facture>, profil: Profil): Promise<void> {
  const xml = await genererFacturXML(facture, profil);
  downloadBlob(new Blob([xml], { type: 'application/xml;charset=utf-8' }), facturXmlFileName(facture));
}

/** The PDF, then 300 ms later its Factur-X XML, as two downloads. */
export async function telechargerFacturePDFAvecXML(pdf: Blob, facture: WithClient<Facture>, profil: Profil): Promise<void> {
  const xml = await genererFacturXML(facture, profil);
  downloadBlob(pdf, facturePdfWithXmlFileName(facture));
  await new Promise((r) => setTimeout(r, 300));
  downloadBlob(new Blob([xml], { type: 'application/xml;charset=utf-8' }), facturXmlFileName(facture));
}
