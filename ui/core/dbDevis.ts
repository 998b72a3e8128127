// Quotes.
import { getSupabase } from './backend';
import { assertUuid, createOnce, currentUserId, dataOf, formIdOf, optionalUuid, withNumberRetries } from './dbShared';
import { emitterSnapshot } from './dbProfil';
import { isDraftNumber, makeDraftNumber } from './drafts';
import { nowIso } from './ids';
import { nextDocumentNumber } from './numbering';
import { mapDevis, type Devis, type Row } from './records';

export type DevisInput = Partial<Devis>;

export async function dbGetDevis(): Promise<Devis[]> {
  const rows = dataOf(await getSupabase().from('devis').select('*').order('created_at', { ascending: false })) as Row[] | null;
  return (rows ?? []).map(mapDevis);
}

export async function dbCreateDevis(devis: DevisInput): Promise<Devis> {
  const userId = await currentUserId();
  const id = formIdOf(devis.id);
  const clientId = assertUuid(devis.client_id, 'Client');
  const chantierId = optionalUuid(devis.chantier_id, 'Chantier');
  const statut = devis.statut ?? 'brouillon';
  const draft = statut === 'brouillon';
  const takeNumber = () => (draft ? Promise.resolve(makeDraftNumber()) : nextDocumentNumber('devis', 'DEV'));
  const snapshot = draft ? null : await emitterSnapshot();
  const row = {
    ...(id ? { id } : {}),
    user_id: userId,
    client_id: clientId,
    titre: devis.titre,
    lignes: devis.lignes,
    sous_total_ht: devis.sous_total_ht,
    total_tva: devis.total_tva,
    total_ttc: devis.total_ttc,
    statut,
    date_emission: devis.date_emission,
    date_validite: devis.date_validite,
    conditions_paiement: devis.conditions_paiement ?? null,
    notes: devis.notes ?? null,
    cgv: devis.cgv ?? null,
    acomptes: devis.acomptes ?? [],
    chantier_id: chantierId,
    cas_tva: devis.cas_tva ?? null,
    nature_operation: devis.nature_operation ?? null,
    emetteur_snapshot: snapshot,
  };
  const data = await createOnce('devis', id, () =>
    withNumberRetries(takeNumber, (numero) => getSupabase().from('devis').insert({ ...row, numero }).select().single()) as Promise<Row>,
  );
  return mapDevis(data);
}

export async function dbUpdateDevis(devis: DevisInput & { id: string }): Promise<Devis> {
  const clientId = assertUuid(devis.client_id, 'Client');
  const chantierId = optionalUuid(devis.chantier_id, 'Chantier');
  let numero = devis.numero;
  let snapshot = devis.emetteur_snapshot ?? null;
  // An update without a status keeps the stored one: only an issued quote takes a number.
  const stored =
    devis.statut === 'brouillon'
      ? null
      : (dataOf(await getSupabase().from('devis').select('numero, statut, emetteur_snapshot').eq('id', devis.id).single()) as {
          numero?: string | null;
          statut?: string | null;
          emetteur_snapshot?: unknown;
        } | null);
  const statut = devis.statut ?? stored?.statut ?? 'brouillon';
  if (statut !== 'brouillon') {
    // A definitive number, once given, is kept whatever the update carries.
    numero = isDraftNumber(stored?.numero) ? await nextDocumentNumber('devis', 'DEV') : (stored?.numero ?? undefined);
    snapshot = (stored?.emetteur_snapshot as Devis['emetteur_snapshot']) ?? devis.emetteur_snapshot ?? (await emitterSnapshot());
  }
  const row = {
    numero,
    client_id: clientId,
    titre: devis.titre,
    lignes: devis.lignes,
    sous_total_ht: devis.sous_total_ht,
    total_tva: devis.total_tva,
    total_ttc: devis.total_ttc,
    statut: devis.statut,
    date_emission: devis.date_emission,
    date_validite: devis.date_validite,
    // Absent texts are cleared, not left as they were.
    conditions_paiement: devis.conditions_paiement ?? null,
    notes: devis.notes ?? null,
    cgv: devis.cgv ?? null,
    acomptes: devis.acomptes ?? [],
    chantier_id: chantierId,
    cas_tva: devis.cas_tva ?? null,
    nature_operation: devis.nature_operation ?? null,
    emetteur_snapshot: snapshot,
    updated_at: nowIso(),
  };
  const data = dataOf(await getSupabase().from('devis').update(row).eq('id', devis.id).select().single());
  return mapDevis(data as Row);
}

export async function dbDeleteDevis(id: string): Promise<void> {
  dataOf(await getSupabase().from('devis').delete().eq('id', id));
}
