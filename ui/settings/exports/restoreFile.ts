// Reading a chosen backup before the restore, and what the restore tells the user.
import type { Backup } from '../../core/dbRestore';
import { errorText } from '../../kit/errors';
import { APP_MARKER } from './backupFile';

export const NOT_A_BACKUP = 'Ce fichier ne semble pas etre une sauvegarde BRELANE.';
export const RESTORE_FAILED = 'Restauration impossible : ';

/** The parsed backup, or the message that stops the restore. */
export function readBackupText(text: string): { backup: Backup } | { message: string } {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch (e) {
    return { message: `${RESTORE_FAILED}${errorText(e)}` };
  }
  const marker = value != null && typeof value === 'object' ? (value as { app?: unknown }).app : undefined;
  if (marker !== APP_MARKER) return { message: NOT_A_BACKUP };
  return { backup: value as Backup };
}

/** A JSON file by its type or its name. */
export const isJsonFile = (file: { name: string; type: string }) => file.type === 'application/json' || /\.json$/i.test(file.name);

export function restoredMessage(skipped: number, lockedQuotes = 0): string {
  const parts = ['Sauvegarde restauree.'];
  if (skipped > 0)
    parts.push(
      `${skipped} facture(s) du fichier ont ete emise(s) depuis la sauvegarde : elles restent telles qu'emises et n'ont pas ete restaurees (une facture emise ne peut plus etre modifiee).`,
    );
  if (lockedQuotes > 0)
    parts.push(
      `${lockedQuotes} devis verrouillé(s) par une facture émise n'ont pas été restauré(s) : ils restent tels que facturés.`,
    );
  parts.push("L'application va se recharger.");
  return parts.join(' ');
}

export const OTHER_ACCOUNT =
  "ce fichier contient des donnees appartenant a un autre compte de ce serveur (memes identifiants) : elles ne peuvent pas etre reprises dans ce compte.";

/** The message of a failed restore: the backend's own, in French where it has none. */
export function restoreFailure(error: unknown): string {
  const code = error != null && typeof error === 'object' ? (error as { code?: unknown }).code : undefined;
  // Identifiers are shared by the whole server: another account's rows answer as row-level security.
  if (code === '42501') return `${RESTORE_FAILED}${OTHER_ACCOUNT}`;
  return `${RESTORE_FAILED}${errorText(error)}`;
}
