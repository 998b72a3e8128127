// Main colour of the interface: 31 predefined palettes or a custom colour
// from which ten shades are mixed.
export type Shade = '50' | '100' | '200' | '300' | '400' | '500' | '600' | '700' | '800' | '900';
export const SHADES: readonly Shade[] = ['50', '100', '200', '300', '400', '500', '600', '700', '800', '900'];

export interface Palette {
  id: string;
  nom: string;
  shades: Record<Shade, string>;
}

type Row = [id: string, nom: string, ...shades: string[]];

const ROWS: Row[] = [
  ['bleu', 'Bleu', '#eff6ff', '#dbeafe', '#bfdbfe', '#93c5fd', '#60a5fa', '#2563eb', '#1d4ed8', '#1e40af', '#1e3a8a', '#1e3270'],
  ['indigo', 'Indigo', '#eef2ff', '#e0e7ff', '#c7d2fe', '#a5b4fc', '#818cf8', '#4f46e5', '#4338ca', '#3730a3', '#312e81', '#27266b'],
  ['violet', 'Violet', '#f5f3ff', '#ede9fe', '#ddd6fe', '#c4b5fd', '#a78bfa', '#7c3aed', '#6d28d9', '#5b21b6', '#4c1d95', '#3b1578'],
  ['fuchsia', 'Fuchsia', '#fdf4ff', '#fae8ff', '#f5d0fe', '#f0abfc', '#e879f9', '#a21caf', '#86198f', '#701a75', '#5b1260', '#4a0d4e'],
  ['rose', 'Rose', '#fff1f2', '#ffe4e6', '#fecdd3', '#fda4af', '#fb7185', '#e11d48', '#be123c', '#9f1239', '#881337', '#6f1030'],
  ['orange', 'Orange', '#fff7ed', '#ffedd5', '#fed7aa', '#fdba74', '#fb923c', '#ea580c', '#c2410c', '#9a3412', '#7c2d12', '#6b2510'],
  ['ambre', 'Ambre', '#fffbeb', '#fef3c7', '#fde68a', '#fcd34d', '#fbbf24', '#d97706', '#b45309', '#92400e', '#78350f', '#62280a'],
  ['vert', 'Vert', '#f0fdf4', '#dcfce7', '#bbf7d0', '#86efac', '#4ade80', '#16a34a', '#15803d', '#166534', '#14532d', '#0f3d21'],
  ['emeraude', 'Émeraude', '#ecfdf5', '#d1fae5', '#a7f3d0', '#6ee7b7', '#34d399', '#059669', '#047857', '#065f46', '#064e3b', '#053d2e'],
  ['teal', 'Teal', '#f0fdfa', '#ccfbf1', '#99f6e4', '#5eead4', '#2dd4bf', '#0f766e', '#0d6b63', '#0b5c55', '#094d47', '#073d38'],
  ['cyan', 'Cyan', '#ecfeff', '#cffafe', '#a5f3fc', '#67e8f9', '#22d3ee', '#0891b2', '#0e7490', '#155e75', '#164e63', '#113d50'],
  ['ciel', 'Ciel', '#f0f9ff', '#e0f2fe', '#bae6fd', '#7dd3fc', '#38bdf8', '#0284c7', '#0369a1', '#075985', '#0c4a6e', '#083a57'],
  ['ardoise', 'Ardoise', '#f8fafc', '#f1f5f9', '#e2e8f0', '#cbd5e1', '#94a3b8', '#475569', '#334155', '#1e293b', '#0f172a', '#080f1a'],
  ['zinc', 'Zinc', '#fafafa', '#f4f4f5', '#e4e4e7', '#d4d4d8', '#a1a1aa', '#52525b', '#3f3f46', '#27272a', '#18181b', '#101012'],
  ['noir', 'Noir', '#fafafa', '#f5f5f5', '#e5e5e5', '#d4d4d4', '#a3a3a3', '#171717', '#111111', '#0a0a0a', '#050505', '#020202'],
  ['rouge', 'Rouge', '#fef2f2', '#fee2e2', '#fecaca', '#fca5a5', '#f87171', '#dc2626', '#b91c1c', '#991b1b', '#7f1d1d', '#6b1717'],
  ['corail', 'Corail', '#fff1f2', '#ffe4e6', '#fecdd3', '#fda4af', '#fb7185', '#f43f5e', '#e11d48', '#be123c', '#9f1239', '#881337'],
  ['bordeaux', 'Bordeaux', '#fff1f2', '#ffe4e6', '#fecdd3', '#fda4af', '#f87171', '#881337', '#6f1030', '#560c25', '#3d081a', '#290510'],
  ['brique', 'Brique', '#fff7ed', '#ffedd5', '#fed7aa', '#fdba74', '#fb923c', '#c2410c', '#9a3412', '#7c2d12', '#5f2209', '#451807'],
  ['jaune', 'Jaune', '#fefce8', '#fef9c3', '#fef08a', '#fde047', '#facc15', '#ca8a04', '#a16207', '#854d0e', '#6b3a0b', '#542c07'],
  ['lime', 'Lime', '#f7fee7', '#ecfccb', '#d9f99d', '#bef264', '#a3e635', '#65a30d', '#4d7c0f', '#3f6212', '#365314', '#2a3f10'],
  ['sauge', 'Sauge', '#f7fee7', '#ecfccb', '#d9f99d', '#bef264', '#84cc16', '#4d7c0f', '#3f6212', '#365314', '#2a3f10', '#1e2d0b'],
  ['foret', 'Forêt', '#f0fdf4', '#dcfce7', '#bbf7d0', '#86efac', '#4ade80', '#166534', '#14532d', '#0f3d21', '#0a2918', '#061a0f'],
  ['olive', 'Olive', '#fefce8', '#fef9c3', '#fef08a', '#d4c547', '#a89a1a', '#713f12', '#5a3210', '#44260c', '#2e1a08', '#1c0f04'],
  ['marine', 'Marine', '#eff6ff', '#dbeafe', '#bfdbfe', '#93c5fd', '#60a5fa', '#1e3a8a', '#1e3270', '#172554', '#111c3f', '#0b1229'],
  ['petrole', 'Pétrole', '#f0fdfa', '#ccfbf1', '#99f6e4', '#5eead4', '#2dd4bf', '#134e4a', '#0f3d39', '#0a2d2a', '#061e1c', '#030f0e'],
  ['lavande', 'Lavande', '#faf5ff', '#f3e8ff', '#e9d5ff', '#d8b4fe', '#c084fc', '#7e22ce', '#6b21a8', '#581c87', '#46176b', '#33104e'],
  ['mauve', 'Mauve', '#fdf2f8', '#fce7f3', '#fbcfe8', '#f9a8d4', '#f472b6', '#be185d', '#9d174d', '#831843', '#6a1237', '#510e2b'],
  ['caramel', 'Caramel', '#fffbeb', '#fef3c7', '#fde68a', '#fcd34d', '#fbbf24', '#92400e', '#78350f', '#5f2a0b', '#481f08', '#301405'],
  ['taupe', 'Taupe', '#fafaf9', '#f5f5f4', '#e7e5e4', '#d6d3d1', '#a8a29e', '#78716c', '#57534e', '#44403c', '#292524', '#1c1917'],
  ['graphite', 'Graphite', '#f9fafb', '#f3f4f6', '#e5e7eb', '#d1d5db', '#9ca3af', '#374151', '#1f2937', '#111827', '#0d1421', '#080d17'],
];

export const PALETTES: readonly Palette[] = ROWS.map(([id, nom, ...shades]) => ({
  id,
  nom,
  shades: Object.fromEntries(SHADES.map((s, i) => [s, shades[i] ?? ''])) as Record<Shade, string>,
}));

const BY_ID = new Map(PALETTES.map((p) => [p.id, p]));

export const DEFAULT_PALETTE = 'bleu';
export const MAIN_COLOUR_KEY = 'couleur_principale';
const DEFAULT_CUSTOM = '#2563eb';

function storedMainColour(): string | null {
  try {
    return globalThis.localStorage?.getItem(MAIN_COLOUR_KEY) ?? null;
  } catch {
    return null;
  }
}

/** The six hexadecimal digits of a custom value, lower case with "#", or null. */
function customColour(value: string): string | null {
  if (!value.startsWith('custom:')) return null;
  const digits = value.slice('custom:'.length).trim().replace(/#/g, '');
  return /^[0-9a-fA-F]{6}$/.test(digits) ? `#${digits.toLowerCase()}` : null;
}

/** A palette id, or "custom:#rrggbb"; anything else is the default palette. */
export function normalizeMainColour(value?: string | null): string {
  const v = value === undefined ? storedMainColour() : value;
  if (v == null || v === '') return DEFAULT_PALETTE;
  if (BY_ID.has(v)) return v;
  const custom = customColour(v);
  return custom ? `custom:${custom}` : DEFAULT_PALETTE;
}

function channels(hex: string): [number, number, number] {
  const n = parseInt(hex.slice(1), 16);
  return [(n >> 16) & 255, (n >> 8) & 255, n & 255];
}

const clampByte = (x: number) => Math.min(255, Math.max(0, Math.round(x)));

/** Each of red, green and blue taken as a + (b − a) × t. */
export function mix(a: string, b: string, t: number): string {
  const ca = channels(a);
  const cb = channels(b);
  return `#${ca.map((x, i) => clampByte(x + ((cb[i] ?? 0) - x) * t).toString(16).padStart(2, '0')).join('')}`;
}

/** "r g b" in decimal, for translucent uses. */
export function rgbTriplet(hex: string): string {
  return channels(hex).join(' ');
}

const WHITE = '#ffffff';
const BLACK = '#000000';

export function paletteOf(value?: string | null): Palette {
  const known = value != null ? BY_ID.get(value) : undefined;
  if (known) return known;
  const c = (value != null ? customColour(value) : null) ?? DEFAULT_CUSTOM;
  return {
    id: `custom:${c}`,
    nom: 'Personnalisee',
    shades: {
      '50': mix(c, WHITE, 0.92),
      '100': mix(c, WHITE, 0.82),
      '200': mix(c, WHITE, 0.68),
      '300': mix(c, WHITE, 0.5),
      '400': mix(c, WHITE, 0.28),
      '500': c,
      '600': mix(c, BLACK, 0.12),
      '700': mix(c, BLACK, 0.26),
      '800': mix(c, BLACK, 0.42),
      '900': mix(c, BLACK, 0.58),
    },
  };
}

/** Makes the colour's ten shades the primary colours of the whole interface and stores it. */
export function applyMainColour(value?: string | null): string {
  const normalised = normalizeMainColour(value);
  const { shades } = paletteOf(normalised);
  const root = typeof document !== 'undefined' ? document.documentElement : null;
  if (root) {
    for (const s of SHADES) {
      root.style.setProperty(`--color-primary-${s}`, shades[s]);
      root.style.setProperty(`--color-primary-${s}-rgb`, rgbTriplet(shades[s]));
    }
  }
  try {
    globalThis.localStorage?.setItem(MAIN_COLOUR_KEY, normalised);
  } catch {
    // A full or refused storage only loses the colour for the next start.
  }
  return normalised;
}
