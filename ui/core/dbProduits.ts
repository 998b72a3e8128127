// Library items, read back as stored.
import { getSupabase } from './backend';
import { currentUserId, dataOf } from './dbShared';
import { nowIso } from './ids';
import { mapProduit, type Produit, type Row } from './records';

const ITEM_FIELDS = ['reference', 'nom', 'description', 'categorie', 'unite', 'prix_ht', 'taux_tva'] as const;

function itemFields(produit: Partial<Produit>): Record<string, unknown> {
  const row: Record<string, unknown> = {};
  for (const f of ITEM_FIELDS) if (produit[f] !== undefined) row[f] = produit[f];
  return row;
}

export async function dbGetProduits(): Promise<Produit[]> {
  const userId = await currentUserId();
  const rows = dataOf(
    await getSupabase().from('produits').select('*').eq('user_id', userId).order('nom', { ascending: true }),
  ) as Row[] | null;
  return (rows ?? []).map(mapProduit);
}

export async function dbCreateProduit(produit: Partial<Produit>): Promise<Produit> {
  const userId = await currentUserId();
  const now = nowIso();
  const row: Record<string, unknown> = { ...itemFields(produit), user_id: userId, created_at: now, updated_at: now };
  if (produit.id) row.id = produit.id;
  return mapProduit(dataOf(await getSupabase().from('produits').insert(row).select().single()) as Row);
}

export async function dbUpdateProduit(produit: Partial<Produit> & { id: string }): Promise<void> {
  const row = { ...itemFields(produit), updated_at: nowIso() };
  dataOf(await getSupabase().from('produits').update(row).eq('id', produit.id));
}

export async function dbDeleteProduit(id: string): Promise<void> {
  dataOf(await getSupabase().from('produits').delete().eq('id', id));
}
