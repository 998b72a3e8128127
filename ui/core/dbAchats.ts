// Purchases. An older database may not have their table yet: reading gives
// an empty list, writing says which migration is missing.
import { getSupabase } from './backend';
import {
  achatColumns,
  ACHATS_MISSING_MESSAGE,
  assertUuid,
  currentUserId,
  isMissingAchatsTable,
} from './dbShared';
import { nowIso } from './ids';
import { mapAchat, type Achat, type Row } from './records';

function raise(error: unknown): never {
  if (isMissingAchatsTable(error)) throw new Error(ACHATS_MISSING_MESSAGE);
  throw error;
}

export async function dbGetAchats(): Promise<Achat[]> {
  const userId = await currentUserId();
  const { data, error } = await getSupabase()
    .from('achats')
    .select('*')
    .eq('user_id', userId)
    .order('date_facture', { ascending: false })
    .order('created_at', { ascending: false });
  if (error) {
    if (isMissingAchatsTable(error)) {
      console.warn(ACHATS_MISSING_MESSAGE);
      return [];
    }
    throw error;
  }
  return ((data ?? []) as Row[]).map(mapAchat);
}

export async function dbCreateAchat(achat: Partial<Achat>): Promise<Achat> {
  const userId = await currentUserId();
  const row = { ...achatColumns(achat, userId), created_at: nowIso() };
  const { data, error } = await getSupabase().from('achats').insert(row).select().single();
  if (error) raise(error);
  return mapAchat(data as Row);
}

export async function dbUpdateAchat(achat: Partial<Achat>): Promise<void> {
  const id = assertUuid(achat.id, 'Achat');
  const { error } = await getSupabase().from('achats').update(achatColumns(achat)).eq('id', id);
  if (error) raise(error);
}

export async function dbDeleteAchat(id: string): Promise<void> {
  assertUuid(id, 'Achat');
  const { error } = await getSupabase().from('achats').delete().eq('id', id);
  if (error) raise(error);
}
