// Invoices and credit notes. An issued invoice keeps its number and content;
// only its life-cycle fields move, and it is corrected by a credit note.
import { getSupabase } from './backend';
import { assertUuid, createOnce, currentUserId, dataOf, formIdOf, isLockedInvoiceState, withNumberRetries } from './dbShared';
import { emitterSnapshot } from './dbProfil';
import { isDraftNumber, makeDraftNumber } from './drafts';
import { nowIso } from './ids';
import { fromCents, num, toCents } from './money';
import { nextDocumentNumber } from './numbering';
import { mapFacture, type Facture, type Ligne, type Row } from './records';

export type FactureInput = Partial<Facture>;

export async function dbGetFactures(): Promise<Facture[]> {
  const rows = dataOf(await getSupabase().from('factures').select('*').order('created_at', { ascending: false })) as
    | Row[]
    | null;
  return (rows ?? []).map(mapFacture);
}

/** The invoices made from one quote, as the backend holds them now. */
export async function dbGetFacturesDuDevis(devisId: string): Promise<Facture[]> {
  const rows = dataOf(await getSupabase().from('factures').select('*').eq('devis_id', assertUuid(devisId, 'Devis'))) as Row[] | null;
  return (rows ?? []).map(mapFacture);
}

/** The quote number kept on an invoice: never a draft number. */
function definitiveOrNull(numero: string | null | undefined): string | null {
  return numero != null && !isDraftNumber(numero) ? numero : null;
}

/**
 * Creates an invoice. With an `id` made by the form (one per form), a retry or
 * a second click gives back the invoice already created instead of issuing
 * another one.
 */
export async function dbCreateFacture(facture: FactureInput): Promise<Facture> {
  const userId = await currentUserId();
  const id = formIdOf(facture.id);
  const statut = facture.statut ?? 'emise';
  const draft = statut === 'brouillon';
  const takeNumber = () => (draft ? Promise.resolve(makeDraftNumber()) : nextDocumentNumber('factures', 'FAC'));
  const snapshot = draft ? null : await emitterSnapshot();
  const row = {
    ...(id ? { id } : {}),
    user_id: userId,
    client_id: facture.client_id,
    devis_id: facture.devis_id ?? null,
    titre: facture.titre,
    lignes: facture.lignes,
    sous_total_ht: facture.sous_total_ht,
    total_tva: facture.total_tva,
    total_ttc: facture.total_ttc,
    statut,
    date_emission: facture.date_emission,
    date_echeance: facture.date_echeance,
    mode_paiement: facture.mode_paiement ?? null,
    penalites_retard: facture.penalites_retard ?? null,
    notes: facture.notes ?? null,
    cgv: facture.cgv ?? null,
    acomptes: facture.acomptes ?? [],
    chantier_id: facture.chantier_id ?? null,
    bon_commande: facture.bon_commande ?? null,
    devis_numero: definitiveOrNull(facture.devis_numero),
    sous_type: facture.sous_type ?? null,
    situation_numero: facture.situation_numero ?? null,
    cas_tva: facture.cas_tva ?? null,
    nature_operation: facture.nature_operation ?? null,
    facturx_generated: false,
    emetteur_snapshot: snapshot,
  };
  const data = await createOnce('factures', id, () =>
    withNumberRetries(takeNumber, (numero) => getSupabase().from('factures').insert({ ...row, numero }).select().single()) as Promise<Row>,
  );
  return mapFacture(data);
}

const STORED_FOR_UPDATE =
  'statut, numero, titre, sous_total_ht, total_tva, total_ttc, lignes, avoir_de, annulee_par, date_paiement, mode_paiement, chorus_status, chorus_id_depot, chorus_date_envoi, chorus_commentaire, pdp_status';

type StoredFacture = Partial<Record<keyof Facture, unknown>>;

export async function dbUpdateFacture(facture: FactureInput & { id: string }): Promise<Facture> {
  let stored: StoredFacture | null = null;
  try {
    const { data, error } = await getSupabase().from('factures').select(STORED_FOR_UPDATE).eq('id', facture.id).single();
    if (!error) stored = data as StoredFacture;
  } catch {
    stored = null; // an unreadable invoice counts as not locked
  }

  if (stored && isLockedInvoiceState(stored.statut)) {
    const kept = (key: keyof Facture) => facture[key] ?? stored?.[key] ?? null;
    const row = {
      // An issued invoice never returns to draft.
      statut: isLockedInvoiceState(facture.statut) ? facture.statut : stored.statut,
      date_paiement: facture.date_paiement ?? null,
      mode_paiement: facture.mode_paiement ?? null,
      annulee_par: kept('annulee_par'),
      chorus_status: kept('chorus_status'),
      chorus_id_depot: kept('chorus_id_depot'),
      chorus_date_envoi: kept('chorus_date_envoi'),
      chorus_commentaire: kept('chorus_commentaire'),
      pdp_status: kept('pdp_status'),
      updated_at: nowIso(),
    };
    const data = dataOf(await getSupabase().from('factures').update(row).eq('id', facture.id).select().single());
    return mapFacture(data as Row);
  }

  let numero = facture.numero;
  let snapshot = facture.emetteur_snapshot ?? null;
  // An update without a status keeps the stored one: only an issued invoice takes a number.
  if ((facture.statut ?? stored?.statut ?? 'brouillon') !== 'brouillon') {
    const current = dataOf(
      await getSupabase().from('factures').select('numero, emetteur_snapshot').eq('id', facture.id).single(),
    ) as { numero?: string | null; emetteur_snapshot?: unknown } | null;
    numero = isDraftNumber(current?.numero) ? await nextDocumentNumber('factures', 'FAC') : (current?.numero ?? undefined);
    snapshot =
      (current?.emetteur_snapshot as Facture['emetteur_snapshot']) ?? facture.emetteur_snapshot ?? (await emitterSnapshot());
  }
  const n = <T>(v: T | undefined) => (v === undefined ? null : v);
  const row = {
    numero,
    client_id: n(facture.client_id),
    devis_id: n(facture.devis_id),
    devis_numero: definitiveOrNull(facture.devis_numero),
    chantier_id: n(facture.chantier_id),
    bon_commande: n(facture.bon_commande),
    titre: n(facture.titre),
    lignes: facture.lignes ?? [],
    sous_total_ht: facture.sous_total_ht ?? 0,
    total_tva: facture.total_tva ?? 0,
    total_ttc: facture.total_ttc ?? 0,
    statut: facture.statut,
    date_emission: n(facture.date_emission),
    date_echeance: n(facture.date_echeance),
    date_paiement: n(facture.date_paiement),
    mode_paiement: n(facture.mode_paiement),
    penalites_retard: n(facture.penalites_retard),
    notes: n(facture.notes),
    cgv: n(facture.cgv),
    acomptes: facture.acomptes ?? [],
    facturx_generated: facture.facturx_generated ?? false,
    pdp_status: n(facture.pdp_status),
    sous_type: n(facture.sous_type),
    situation_numero: n(facture.situation_numero),
    cas_tva: n(facture.cas_tva),
    nature_operation: n(facture.nature_operation),
    avoir_de: n(facture.avoir_de),
    annulee_par: n(facture.annulee_par),
    emetteur_snapshot: snapshot,
    updated_at: nowIso(),
  };
  const data = dataOf(await getSupabase().from('factures').update(row).eq('id', facture.id).select().single());
  return mapFacture(data as Row);
}

export async function dbDeleteFacture(id: string): Promise<void> {
  const stored = dataOf(await getSupabase().from('factures').select('statut, numero').eq('id', id).single()) as {
    statut?: string;
    numero?: string | null;
  } | null;
  if (!(stored?.statut === 'brouillon' && isDraftNumber(stored.numero)))
    throw new Error('Suppression interdite : seules les factures brouillon non emises peuvent etre supprimees.');
  dataOf(await getSupabase().from('factures').delete().eq('id', id));
}

const negate = (amount: unknown) => fromCents(-toCents(amount));

/**
 * The lines of a credit note: every entry of the invoice as stored, its unit
 * price and totals negated, never recomputed from quantity × price (deposit
 * and progress lines are not), so that the credit note mirrors the invoice to
 * the cent, retention and deduction lines included.
 */
export function creditLines(lignes: readonly Ligne[]): Ligne[] {
  return lignes.map((line) => {
    const credit: Ligne = {
      ...line,
      id: `${line.id}-avoir`,
      prix_unitaire_ht: -num(line.prix_unitaire_ht) + 0,
      total_ht: negate(line.total_ht),
      total_ttc: negate(line.total_ttc),
    };
    if (line.retenue_garantie_montant != null) credit.retenue_garantie_montant = negate(line.retenue_garantie_montant);
    return credit;
  });
}

export interface AvoirResult {
  avoir: Facture;
  facture: Facture;
}

export async function dbCreerAvoir(facture: Pick<Facture, 'id' | 'lignes'>): Promise<AvoirResult> {
  const snapshot = await emitterSnapshot();
  const p_lignes = creditLines(Array.isArray(facture.lignes) ? facture.lignes : []);
  const answer = await withNumberRetries(
    () => nextDocumentNumber('factures', 'AV'),
    (numero) =>
      getSupabase().rpc('creer_avoir_facture', {
        p_facture_id: facture.id,
        p_numero: numero,
        p_lignes,
        p_emetteur_snapshot: snapshot,
      }),
  );
  const result = (Array.isArray(answer) ? answer[0] : answer) as { avoir?: Row | null; facture?: Row | null } | null;
  if (!result?.avoir || !result?.facture)
    throw new Error("Creation de l'avoir incomplete. Rechargez les factures avant de continuer.");
  return { avoir: mapFacture(result.avoir), facture: mapFacture(result.facture) };
}
