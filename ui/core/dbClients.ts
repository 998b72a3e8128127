// Clients.
import { getSupabase } from './backend';
import { clientColumns, currentUserId, dataOf, DELIVERY_COLUMNS, messageOf, VAT_CASE_CLIENT_COLUMNS } from './dbShared';
import { nowIso } from './ids';
import { mapClient, type Client, type Row } from './records';

export async function dbGetClients(): Promise<Client[]> {
  const rows = dataOf(await getSupabase().from('clients').select('*').order('nom', { ascending: true })) as Row[] | null;
  return (rows ?? []).map(mapClient);
}

/** True when a refusal names one of the delivery columns (an older database without them). */
export function mentionsDeliveryColumns(error: unknown): boolean {
  const message = messageOf(error);
  return DELIVERY_COLUMNS.some((c) => message.includes(c));
}

function withoutDelivery(row: Record<string, unknown>): Record<string, unknown> {
  const copy = { ...row };
  for (const c of DELIVERY_COLUMNS) delete copy[c];
  return copy;
}

async function sendWithDeliveryFallback(
  row: Record<string, unknown>,
  send: (row: Record<string, unknown>) => PromiseLike<{ data: unknown; error: unknown }>,
): Promise<Client> {
  let answer = await send(row);
  // An older database without the country and VAT case columns.
  if (answer.error && VAT_CASE_CLIENT_COLUMNS.some((c) => messageOf(answer.error).includes(c))) {
    row = { ...row };
    for (const c of VAT_CASE_CLIENT_COLUMNS) delete row[c];
    answer = await send(row);
  }
  if (answer.error && mentionsDeliveryColumns(answer.error)) answer = await send(withoutDelivery(row));
  return mapClient(dataOf(answer) as Row);
}

export async function dbCreateClient(client: Partial<Client>): Promise<Client> {
  const userId = await currentUserId();
  const row = { ...clientColumns(client), user_id: userId };
  return sendWithDeliveryFallback(row, (r) => getSupabase().from('clients').insert(r).select().single());
}

export async function dbUpdateClient(client: Partial<Client> & { id: string }): Promise<Client> {
  const row = { ...clientColumns(client), updated_at: nowIso() };
  return sendWithDeliveryFallback(row, (r) =>
    getSupabase().from('clients').update(r).eq('id', client.id).select().single(),
  );
}

export async function dbDeleteClient(id: string): Promise<void> {
  dataOf(await getSupabase().from('clients').delete().eq('id', id));
}
