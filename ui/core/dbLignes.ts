// The lines of many documents at once, for the exports: read a hundred
// documents per request, so a request stays short whatever the year holds.
import { getSupabase } from './backend';
import { dataOf } from './dbShared';
import { mapFacture, type Ligne, type Row } from './records';

const IDS_PER_READ = 100;
// Requests in flight at once: a few, so a large year does not crowd the server.
const READS_AT_ONCE = 4;

/** Document id → its stored lines, for the given quotes or invoices. */
export async function dbGetLignes(table: 'devis' | 'factures', ids: readonly string[]): Promise<Map<string, Ligne[]>> {
  const out = new Map<string, Ligne[]>();
  const unique = [...new Set(ids)];
  const chunks: string[][] = [];
  for (let i = 0; i < unique.length; i += IDS_PER_READ) chunks.push(unique.slice(i, i + IDS_PER_READ));
  let next = 0;
  const reader = async () => {
    while (next < chunks.length) {
      const chunk = chunks[next++]!;
      const rows = dataOf(await getSupabase().from(table).select('id, lignes').in('id', chunk)) as Row[] | null;
      // The invoice mapper reads lines stored as JSON text too.
      for (const row of rows ?? []) out.set(String(row.id), mapFacture(row).lignes);
    }
  };
  await Promise.all(Array.from({ length: Math.min(READS_AT_ONCE, chunks.length) }, reader));
  return out;
}

/** The documents with the stored lines put in, for those the backend returned. */
export async function withStoredLignes<T extends { id: string; lignes?: Ligne[] }>(table: 'devis' | 'factures', docs: readonly T[]): Promise<T[]> {
  const lignes = await dbGetLignes(
    table,
    docs.map((d) => d.id),
  );
  return docs.map((d) => (lignes.has(d.id) ? { ...d, lignes: lignes.get(d.id)! } : d));
}
