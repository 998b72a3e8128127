// The company profile, its logo and the application version seen per user.
import { getSupabase } from './backend';
import { currentUserId, messageOf, type BackendError } from './dbShared';
import { nowIso } from './ids';
import { mapProfil, type EmetteurSnapshot, type Profil, type Row } from './records';

export async function dbGetProfil(): Promise<Profil | null> {
  const userId = await currentUserId();
  const { data, error } = await getSupabase().from('profils').select('*').eq('id', userId).single();
  if (error) {
    if ((error as BackendError).code === 'PGRST116') return null;
    throw error;
  }
  return data ? mapProfil(data as Row) : null;
}

/** The profile as it stands, frozen on a document that leaves the draft state. */
export async function emitterSnapshot(): Promise<EmetteurSnapshot | null> {
  return dbGetProfil();
}

// Columns an older database may lack; a refusal naming one of them drops it.
const OPTIONAL_PROFILE_COLUMNS: readonly [named: string, removes: string][] = [
  ['regime_tva', 'regime_tva'],
  ['option_tva_debits', 'option_tva_debits'],
  ['taux_acompte_defaut', 'taux_acompte_defaut'],
  ['taux_acompte_default', 'taux_acompte_defaut'],
  ['couleur_principale', 'couleur_principale'],
  ['logo_url', 'logo_url'],
  ['rcs_ville', 'rcs_ville'],
  ['capital_social', 'capital_social'],
  ['mediateur_nom', 'mediateur_nom'],
  ['mediateur_url', 'mediateur_url'],
  ['compte_clients', 'compte_clients'],
  ['compte_ventes', 'compte_ventes'],
  ['compte_tva_collectee', 'compte_tva_collectee'],
];

/** The columns of the optional list that an error message names, as the row keys to drop. */
export function profileColumnsNamedBy(message: string): string[] {
  const drop = new Set<string>();
  for (const [named, removes] of OPTIONAL_PROFILE_COLUMNS) if (message.includes(named)) drop.add(removes);
  return [...drop];
}

export function profilRow(userId: string, profil: Partial<Profil>): Record<string, unknown> {
  const opt = (v: unknown) => (v === undefined ? null : v);
  return {
    id: userId,
    nom: profil.nom ?? '',
    forme_juridique: opt(profil.forme_juridique),
    siret: profil.siret ?? '',
    rcs_ville: opt(profil.rcs_ville),
    capital_social: opt(profil.capital_social),
    tva_intracommunautaire: opt(profil.tva_intracommunautaire),
    adresse: profil.adresse ?? '',
    code_postal: profil.code_postal ?? '',
    ville: profil.ville ?? '',
    telephone: opt(profil.telephone),
    email: opt(profil.email),
    site_web: opt(profil.site_web),
    iban: opt(profil.iban),
    bic: opt(profil.bic),
    assurance_decennale_assureur: opt(profil.assurance_decennale_assureur),
    assurance_decennale_numero: opt(profil.assurance_decennale_numero),
    mediateur_nom: opt(profil.mediateur_nom),
    mediateur_url: opt(profil.mediateur_url),
    franchise_tva: profil.franchise_tva === true,
    // Without the exemption, a regime still reading "franchise" is the one left from when it was on.
    regime_tva: profil.franchise_tva ? 'franchise' : profil.regime_tva && profil.regime_tva !== 'franchise' ? profil.regime_tva : 'mini_reel',
    option_tva_debits: profil.option_tva_debits ?? false,
    taux_tva_defaut: profil.taux_tva_defaut ?? 20,
    conditions_paiement_defaut: profil.conditions_paiement_defaut ?? '',
    penalites_retard_defaut: profil.penalites_retard_defaut ?? '3 fois le taux légal',
    escompte_defaut: profil.escompte_defaut ?? 'Aucun escompte',
    cgv_defaut: opt(profil.cgv_defaut),
    logo_url: opt(profil.logo_url),
    couleur_principale: opt(profil.couleur_principale),
    taux_acompte_defaut: profil.taux_acompte_defaut ?? 30,
    compte_clients: profil.compte_clients?.trim() || '411',
    compte_ventes: profil.compte_ventes?.trim() || '706',
    compte_tva_collectee: profil.compte_tva_collectee?.trim() || '44571',
    updated_at: nowIso(),
  };
}

export async function dbSaveProfil(profil: Partial<Profil>): Promise<void> {
  const userId = await currentUserId();
  const row = profilRow(userId, profil);
  const upsert = () => getSupabase().from('profils').upsert(row, { onConflict: 'id' });
  let { error } = await upsert();
  // An older database names one missing column per refusal: drop it and try
  // again while each refusal names a further optional column.
  const dropped = new Set<string>();
  while (error) {
    const fresh = profileColumnsNamedBy(messageOf(error)).filter((c) => !dropped.has(c));
    if (fresh.length === 0) throw error;
    for (const c of fresh) {
      dropped.add(c);
      delete row[c];
    }
    ({ error } = await upsert());
  }
}

/** The extension of a logo file: after the last dot, lower case, a–z and 0–9 only. */
export function logoExtension(fileName: string): string {
  const ext = fileName
    .slice(fileName.lastIndexOf('.') + 1)
    .toLowerCase()
    .replace(/[^a-z0-9]/g, '');
  return ext === '' ? 'png' : ext;
}

export async function dbUploadLogo(file: Blob & { name?: string }): Promise<string> {
  const userId = await currentUserId();
  const path = `${userId}/logo-${Date.now()}.${logoExtension(file.name ?? '')}`;
  const storage = getSupabase().storage.from('logos');
  const uploaded = await storage.upload(path, file, { upsert: false, contentType: file.type || undefined });
  if (uploaded.error)
    throw new Error(
      `Upload logo impossible (${messageOf(uploaded.error)}). Verifiez que la migration logo et le bucket Storage "logos" existent dans Supabase.`,
    );
  let publicUrl = '';
  let failure: unknown = null;
  try {
    publicUrl = storage.getPublicUrl(path).data.publicUrl;
    const { error } = await getSupabase().from('profils').update({ logo_url: publicUrl }).eq('id', userId);
    failure = error;
  } catch (e) {
    failure = e;
  }
  if (failure)
    throw new Error(
      `Logo envoye mais profil non mis a jour (${messageOf(failure)}). Verifiez la colonne profils.logo_url.`,
    );
  return publicUrl;
}

/** Forgets the logo on the profile; the stored file stays. */
export async function dbDeleteLogo(): Promise<void> {
  try {
    const userId = await currentUserId();
    await getSupabase().from('profils').update({ logo_url: null }).eq('id', userId);
  } catch {
    // Nothing to report: the page keeps going without a logo.
  }
}

export async function dbTrackAppVersion(version: string): Promise<void> {
  const userId = await currentUserId();
  const now = nowIso();
  const { error } = await getSupabase()
    .from('profils')
    .update({ app_version: version, app_last_seen_at: now, updated_at: now })
    .eq('id', userId);
  if (!error) return;
  const e = error as BackendError;
  const text = `${messageOf(error)} ${e.details ?? ''}`;
  // An older database without the version columns.
  if (text.includes('app_version') || text.includes('app_last_seen_at')) return;
  console.warn('Version app non enregistree', error);
}
