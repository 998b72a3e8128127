// Numbering counters: one row per user and key, never going backwards.
import { getSupabase } from './backend';
import { currentUserId, dataOf } from './dbShared';

export async function dbGetCompteur(cle: string): Promise<number> {
  const userId = await currentUserId();
  const row = dataOf(
    await getSupabase().from('compteurs').select('valeur').eq('user_id', userId).eq('cle', cle).maybeSingle(),
  ) as { valeur?: unknown } | null;
  const value = Number(row?.valeur ?? 0);
  return Number.isFinite(value) ? value : 0;
}

export async function dbSetCompteur(cle: string, valeur: number): Promise<void> {
  const current = await dbGetCompteur(cle);
  if (valeur < current)
    throw new Error('Impossible de diminuer un compteur deja utilise. Choisissez un numero superieur.');
  const userId = await currentUserId();
  dataOf(await getSupabase().from('compteurs').upsert({ user_id: userId, cle, valeur }, { onConflict: 'user_id,cle' }));
}
