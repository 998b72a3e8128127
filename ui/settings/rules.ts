// The rules of the company settings page that do not need the page itself.
import { counterKey, formatDocumentNumber, type NumberingConfig } from '../core/numbering';
import type { Profil } from '../core/records';
import { normalizeMainColour, paletteOf } from '../frame/colours';

export const DEFAULT_PROFIL: Profil = {
  nom: '',
  forme_juridique: '',
  siret: '',
  rcs_ville: '',
  capital_social: '',
  tva_intracommunautaire: '',
  adresse: '',
  code_postal: '',
  ville: '',
  telephone: '',
  email: '',
  site_web: '',
  iban: '',
  bic: '',
  assurance_decennale_assureur: '',
  assurance_decennale_numero: '',
  mediateur_nom: '',
  mediateur_url: '',
  cgv_defaut: '',
  franchise_tva: false,
  regime_tva: 'mini_reel',
  option_tva_debits: false,
  taux_tva_defaut: 20,
  conditions_paiement_defaut: 'Paiement à 30 jours',
  penalites_retard_defaut:
    "En cas de retard de paiement, une pénalité de 3 fois le taux d'intérêt légal sera appliquée, ainsi qu'une indemnité forfaitaire de recouvrement de 40€.",
  escompte_defaut: 'Aucun escompte pour paiement anticipé.',
  taux_acompte_defaut: 30,
  logo_url: null,
  couleur_principale: 'bleu',
};

/** The page's working copy of a profile: the stored one (or the defaults) with a normalised colour. */
export function workingCopyOf(profil: Profil | null): Profil {
  const base = profil ?? DEFAULT_PROFIL;
  return { ...base, couleur_principale: normalizeMainColour(base.couleur_principale ?? null) };
}

// ---- SIRET ----

export const SIRET_MESSAGE = 'Le SIRET doit comporter exactement 14 chiffres.';

/** The refusal of a SIRET, or null; an empty SIRET passes. */
export function siretProblem(siret: string | null | undefined): string | null {
  const text = siret ?? '';
  if (text === '') return null;
  return /^\d{14}$/.test(text.replace(/\s+/g, '')) ? null : SIRET_MESSAGE;
}

// ---- Logo ----

export const LOGO_MAX_BYTES = 2 * 1024 * 1024;
export const LOGO_TYPES: readonly string[] = ['image/png', 'image/jpeg', 'image/svg+xml', 'image/webp'];
export const LOGO_TOO_BIG = 'Le logo ne doit pas dépasser 2 Mo.';
export const LOGO_BAD_TYPE = 'Format logo invalide. Utilisez PNG, JPG, SVG ou WebP.';

/** The refusal of a chosen logo file, or null. */
export function logoFileProblem(file: { size: number; type: string }): string | null {
  if (file.size > LOGO_MAX_BYTES) return LOGO_TOO_BIG;
  if (!LOGO_TYPES.includes(file.type)) return LOGO_BAD_TYPE;
  return null;
}

// ---- Rates ----

export const MARGIN_KEY = 'tolvane.taux_marge_min';
const DEFAULT_MARGIN = 20;

const clamp = (n: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, n));

export function clampMarginRate(value: number): number {
  return clamp(Math.round(value), 0, 80);
}

/** The minimum margin rate of this machine: 20 when unset or unreadable. */
export function readMarginRate(storage: Storage | undefined = globalThis.localStorage): number {
  let text: string | null = null;
  try {
    text = storage?.getItem(MARGIN_KEY) ?? null;
  } catch {
    text = null;
  }
  if (text == null || text.trim() === '') return DEFAULT_MARGIN;
  const n = Number(text);
  return Number.isFinite(n) ? clampMarginRate(n) : DEFAULT_MARGIN;
}

export function writeMarginRate(value: number, storage: Storage | undefined = globalThis.localStorage): number {
  const rate = clampMarginRate(Number.isFinite(value) ? value : DEFAULT_MARGIN);
  storage?.setItem(MARGIN_KEY, String(rate));
  return rate;
}

function wholeNumber(entry: string): number | null {
  if (entry.trim() === '') return null;
  const n = Number(entry.replace(',', '.'));
  return Number.isFinite(n) ? n : null;
}

/** "Taux d'acompte par défaut" as typed: 1 to 100, 30 when not a number. */
export function depositRateOf(entry: string): number {
  const n = wholeNumber(entry);
  return n == null ? 30 : clamp(Math.round(n), 1, 100);
}

/** "Seuil de marge minimale" as typed: 0 to 80, 0 when not a number. */
export function marginEntryOf(entry: string): number {
  const n = wholeNumber(entry);
  return n == null ? 0 : clampMarginRate(n);
}

// ---- Numbering ----

/** "Préfixe" as typed: upper case, A–Z and 0–9 only, 10 characters at most. */
export function cleanPrefix(entry: string): string {
  return entry.toUpperCase().replace(/[^A-Z0-9]/g, '').slice(0, 10);
}

/** The counter that "Prochain numéro" stands for (a non-number counts as 1). */
export function counterFromNextNumber(entry: string): number {
  const n = wholeNumber(entry);
  return Math.max(1, n == null ? 1 : Math.floor(n)) - 1;
}

export { numberingPatternProblem, PATTERN_MAX_LENGTH } from '../core/numbering';

export const numberingPreview = (config: NumberingConfig, counter: number, today: Date = new Date()) =>
  formatDocumentNumber(config, counter + 1, today);

/** Prefix, pattern and period are locked once a number of the current period is used. */
export const numberingLocked = (counter: number) => counter > 0;

export const currentCounterKey = (kind: 'devis' | 'factures', config: NumberingConfig, today: Date = new Date()) =>
  counterKey(kind, config.period, today);

// ---- Colours ----

/** The "#rrggbb" colour of a main-colour value. */
export const hexOfColour = (value: string | null | undefined) => paletteOf(normalizeMainColour(value ?? null)).shades['500'];

/** A typed hexadecimal colour as a custom value, or null when it is not six hexadecimal digits. */
export function colourFromHex(entry: string): string | null {
  const digits = entry.trim().replace(/^#/, '');
  return /^[0-9a-fA-F]{6}$/.test(digits) ? `custom:#${digits.toLowerCase()}` : null;
}

export const clampChannel = (n: number) => clamp(Math.round(Number.isFinite(n) ? n : 0), 0, 255);

export function rgbOfHex(hex: string): [number, number, number] {
  const n = parseInt(hex.replace(/^#/, ''), 16);
  return [(n >> 16) & 255, (n >> 8) & 255, n & 255];
}

export function hexOfRgb(r: number, g: number, b: number): string {
  return `#${[r, g, b].map((c) => clampChannel(c).toString(16).padStart(2, '0')).join('')}`;
}

/** The value after one of "Rouge", "Vert", "Bleu" changes; a blank entry changes nothing. */
export function colourWithChannel(value: string, channel: 0 | 1 | 2, entry: string): string | null {
  if (entry.trim() === '') return null;
  const n = Number(entry);
  if (!Number.isFinite(n)) return null;
  const rgb = rgbOfHex(hexOfColour(value));
  rgb[channel] = clampChannel(n);
  return `custom:${hexOfRgb(...rgb)}`;
}
