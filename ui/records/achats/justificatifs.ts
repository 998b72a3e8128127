// The supplier's invoice file of a purchase, in the private bucket under
// "{user}/{purchase}/": the purchase needs no column of its own for it.
import { getSupabase } from '../../core';

export const JUSTIFICATIFS_BUCKET = 'justificatifs-achats';
export const MAX_JUSTIFICATIF_BYTES = 20 * 1024 * 1024;
const ACCEPTED = /^(application\/pdf|image\/(png|jpeg|webp|gif|heic|heif))$/;

export interface Justificatif {
  name: string;
  path: string;
}

/** Why a file cannot be attached, or null. */
export function justificatifProblem(file: { name: string; size: number; type: string }): string | null {
  if (!ACCEPTED.test(file.type) && !/\.(pdf|png|jpe?g|webp|gif|heic|heif)$/i.test(file.name))
    return 'Le justificatif doit être un PDF ou une image.';
  if (file.size > MAX_JUSTIFICATIF_BYTES) return 'Le justificatif dépasse 20 Mo.';
  return null;
}

/** A storage name keeping the file's name readable: accents and odd characters dropped. */
export function storedName(name: string): string {
  const plain = name
    .normalize('NFD')
    .replace(/[\u0300-\u036f]/g, '')
    .replace(/[^A-Za-z0-9._-]+/g, '_')
    .replace(/^[._]+/, '');
  return plain.slice(-120) || 'justificatif';
}

const bucket = () => getSupabase().storage.from(JUSTIFICATIFS_BUCKET);

export async function listJustificatifs(userId: string, achatId: string): Promise<Justificatif[]> {
  const { data, error } = await bucket().list(`${userId}/${achatId}`);
  if (error) throw error;
  return (data ?? []).filter((f) => f.id != null).map((f) => ({ name: f.name, path: `${userId}/${achatId}/${f.name}` }));
}

/** The purchases that carry a file (their folder names), at most the server's listing limit. */
export async function achatsWithJustificatif(userId: string): Promise<Set<string>> {
  const { data, error } = await bucket().list(userId, { limit: 1000 });
  if (error) throw error;
  return new Set((data ?? []).filter((f) => f.id == null).map((f) => f.name));
}

/** Replaces the purchase's file: uploads never overwrite, so the old one goes first. */
export async function attachJustificatif(userId: string, achatId: string, file: File): Promise<Justificatif> {
  const old = await listJustificatifs(userId, achatId);
  if (old.length > 0) {
    const { error } = await bucket().remove(old.map((f) => f.path));
    if (error) throw error;
  }
  const path = `${userId}/${achatId}/${storedName(file.name)}`;
  const { error } = await bucket().upload(path, file, { contentType: file.type || undefined, upsert: false });
  if (error) throw error;
  return { name: storedName(file.name), path };
}

export async function removeJustificatifs(userId: string, achatId: string): Promise<void> {
  const old = await listJustificatifs(userId, achatId);
  if (old.length === 0) return;
  const { error } = await bucket().remove(old.map((f) => f.path));
  if (error) throw error;
}

export async function downloadJustificatif(path: string): Promise<Blob> {
  const { data, error } = await bucket().download(path);
  if (error) throw error;
  return data;
}
