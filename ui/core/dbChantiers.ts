// Work sites.
import { getSupabase } from './backend';
import { currentUserId, dataOf } from './dbShared';
import { nowIso } from './ids';
import { mapChantier, type Chantier, type Row } from './records';

export async function dbGetChantiers(): Promise<Chantier[]> {
  const rows = dataOf(await getSupabase().from('chantiers').select('*').order('created_at', { ascending: false })) as
    | Row[]
    | null;
  return (rows ?? []).map(mapChantier);
}

/** The columns written for a work site, each missing value null (expenses 0). */
export function chantierColumns(chantier: Partial<Chantier>): Record<string, unknown> {
  const n = (v: unknown) => (v === undefined ? null : v);
  return {
    nom: n(chantier.nom),
    client_id: n(chantier.client_id),
    adresse: n(chantier.adresse),
    description: n(chantier.description),
    statut: n(chantier.statut),
    date_debut: n(chantier.date_debut),
    date_fin_prevue: n(chantier.date_fin_prevue),
    date_fin_reelle: n(chantier.date_fin_reelle),
    budget_ht: n(chantier.budget_ht),
    depenses_ht: chantier.depenses_ht ?? 0,
    notes: n(chantier.notes),
  };
}

export async function dbCreateChantier(chantier: Partial<Chantier>): Promise<Chantier> {
  const userId = await currentUserId();
  const row = { user_id: userId, ...chantierColumns(chantier) };
  return mapChantier(dataOf(await getSupabase().from('chantiers').insert(row).select().single()) as Row);
}

export async function dbUpdateChantier(chantier: Partial<Chantier> & { id: string }): Promise<void> {
  const row = { ...chantierColumns(chantier), updated_at: nowIso() };
  dataOf(await getSupabase().from('chantiers').update(row).eq('id', chantier.id));
}

export async function dbDeleteChantier(id: string): Promise<void> {
  dataOf(await getSupabase().from('chantiers').delete().eq('id', id));
}
