// Writes of the import assistant: rows of a former program straight into
// their table, in the batches the assistant cuts, and the client lookup.
import { getSupabase } from './backend';
import { writeBatches } from './batches';
import { dataOf } from './dbShared';

export type ImportTable = 'clients' | 'produits' | 'factures' | 'devis';

export interface ImportClient {
  id: string;
  nom: string | null;
  entreprise: string | null;
  email: string | null;
}

const CLIENT_LOOKUP = 'id, nom, entreprise, email';

/** One insert of many rows: all go in, or none (the backend's error is thrown). */
export async function dbInsertImportRows(table: ImportTable, rows: Record<string, unknown>[]): Promise<void> {
  dataOf(await getSupabase().from(table).insert(rows));
}

export async function dbGetImportClients(userId: string): Promise<ImportClient[]> {
  const rows = dataOf(await getSupabase().from('clients').select(CLIENT_LOOKUP).eq('user_id', userId));
  return (rows ?? []) as ImportClient[];
}

export async function dbCreateImportClients(rows: Record<string, unknown>[]): Promise<ImportClient[]> {
  const created: ImportClient[] = [];
  for (const batch of writeBatches(rows))
    created.push(...((dataOf(await getSupabase().from('clients').insert(batch).select(CLIENT_LOOKUP)) ?? []) as ImportClient[]));
  return created;
}
