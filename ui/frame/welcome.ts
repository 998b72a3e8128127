// The rules of the welcome assistant that completes a new account's company
// profile: when it opens, what each step accepts and what it saves.
import type { Client, Profil } from '../core/records';
import { normalizeMainColour, paletteOf } from './colours';

export const ONBOARDING_KEY = 'brelane_onboarding_done';
export const DEFAULT_WELCOME_COLOUR = '#2563eb';
export const WELCOME_SWATCHES = ['#2563eb', '#16a34a', '#dc2626', '#d97706', '#7c3aed', '#0f172a'] as const;

export function onboardingDone(storage: Storage | undefined = globalThis.localStorage): boolean {
  try {
    return storage?.getItem(ONBOARDING_KEY) === '1';
  } catch {
    return false;
  }
}

export function markOnboardingDone(storage: Storage | undefined = globalThis.localStorage): void {
  try {
    storage?.setItem(ONBOARDING_KEY, '1');
  } catch {
    // storage refused: the assistant stays closed for this page life anyway
  }
}

/**
 * Due for a business user whose data is loaded, until this device marked it
 * done, when the company has no name yet. A new account has no profile row
 * at all: that is the first case the assistant is for.
 */
export function welcomeDue(state: { isAdmin: boolean; loaded: boolean; profil: Pick<Profil, 'nom'> | null; done: boolean }): boolean {
  if (state.isAdmin || !state.loaded || state.done) return false;
  return state.profil == null || (state.profil.nom ?? '').trim() === '';
}

export interface CompanyFields {
  nom: string;
  siret: string;
  telephone: string;
  adresse: string;
  code_postal: string;
  ville: string;
  email: string;
}

export const EMPTY_COMPANY: CompanyFields = { nom: '', siret: '', telephone: '', adresse: '', code_postal: '', ville: '', email: '' };

/** The first refusal of step 1, or null. */
export function companyProblem(f: CompanyFields): string | null {
  if (f.nom.trim() === '') return 'Le nom de la societe est requis.';
  if (f.siret.trim() === '') return 'Le SIRET est requis.';
  if (!/^\d{14}$/.test(f.siret.replace(/\s+/g, ''))) return 'Le SIRET doit comporter exactement 14 chiffres.';
  if (f.adresse.trim() === '' || f.code_postal.trim() === '' || f.ville.trim() === '') return "L'adresse complete est requise.";
  return null;
}

/** The fields of step 1 from the loaded profile, so that a half-filled one is not typed again. */
export function companyFieldsOf(profil: Partial<Profil> | null): CompanyFields {
  const t = (v: string | null | undefined) => v ?? '';
  return {
    nom: t(profil?.nom),
    siret: t(profil?.siret),
    telephone: t(profil?.telephone),
    adresse: t(profil?.adresse),
    code_postal: t(profil?.code_postal),
    ville: t(profil?.ville),
    email: t(profil?.email),
  };
}

const blankToNull = (v: string): string | null => (v.trim() === '' ? null : v.trim());
const missing = (v: unknown): boolean => v == null || v === '';

/** The profile saved by step 1: the loaded one (if any) with the company's identity, and defaults where it has none. */
export function companyProfile(loaded: Partial<Profil> | null, f: CompanyFields): Partial<Profil> {
  const base: Partial<Profil> = { ...(loaded ?? {}) };
  return {
    ...base,
    nom: f.nom.trim(),
    siret: f.siret.trim(),
    adresse: f.adresse.trim(),
    code_postal: f.code_postal.trim(),
    ville: f.ville.trim(),
    telephone: blankToNull(f.telephone),
    email: blankToNull(f.email),
    franchise_tva: base.franchise_tva ?? false,
    taux_tva_defaut: missing(base.taux_tva_defaut) ? 20 : base.taux_tva_defaut,
    conditions_paiement_defaut: missing(base.conditions_paiement_defaut) ? 'Paiement a 30 jours' : base.conditions_paiement_defaut,
    penalites_retard_defaut: missing(base.penalites_retard_defaut) ? '3 fois le taux legal' : base.penalites_retard_defaut,
    escompte_defaut: missing(base.escompte_defaut) ? 'Aucun escompte' : base.escompte_defaut,
  };
}

/** The colour step 2 starts at: the profile's main colour, else the default blue. */
export function initialWelcomeColour(couleur: string | null | undefined): string {
  if (couleur == null || couleur.trim() === '') return DEFAULT_WELCOME_COLOUR;
  return paletteOf(normalizeMainColour(couleur)).shades['500'];
}

/** What step 2 stores as the main colour: a touched colour as custom, an untouched one as it was. */
export function welcomeColourValue(stored: string | null | undefined, picked: string | null): string | null {
  return picked == null ? (stored ?? null) : `custom:${picked.toLowerCase()}`;
}

export interface FirstClientFields {
  nom: string;
  email: string;
  telephone: string;
  adresse: string;
}

export const EMPTY_FIRST_CLIENT: FirstClientFields = { nom: '', email: '', telephone: '', adresse: '' };

/** The client of step 3, or the refusal of a blank name. */
export function firstClient(f: FirstClientFields): { client: Partial<Client> } | { problem: string } {
  if (f.nom.trim() === '') return { problem: 'Le nom du client est requis.' };
  const client: Partial<Client> = { nom: f.nom.trim() };
  for (const k of ['email', 'telephone', 'adresse'] as const) if (f[k].trim() !== '') client[k] = f[k].trim();
  return { client };
}
