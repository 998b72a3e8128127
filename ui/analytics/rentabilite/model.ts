// Profitability simulations: the saved record, its cost items and how they
// are read, stored on this machine and named as files.
import { newId, nowIso } from '../../core/ids';

export type CategoryId =
  | 'main_oeuvre'
  | 'materiaux'
  | 'sous_traitance'
  | 'engins'
  | 'carburant'
  | 'materiel'
  | 'deplacement'
  | 'evacuation'
  | 'preparation'
  | 'logiciel'
  | 'autre';

export interface Category {
  id: CategoryId;
  label: string;
  short: string;
  /** Mark and bar colour, in both themes. */
  bar: string;
}

// In this order everywhere a per-category display appears.
export const CATEGORIES: readonly Category[] = [
  { id: 'main_oeuvre', label: "Main-d'oeuvre", short: 'MO', bar: 'bg-blue-500' },
  { id: 'materiaux', label: 'Achats / matieres', short: 'Achats', bar: 'bg-emerald-500' },
  { id: 'sous_traitance', label: 'Sous-traitance', short: 'ST', bar: 'bg-violet-500' },
  { id: 'engins', label: 'Engins TP', short: 'Engins', bar: 'bg-yellow-500' },
  { id: 'carburant', label: 'Carburant / energie', short: 'Fuel', bar: 'bg-lime-500' },
  { id: 'materiel', label: 'Materiel / location', short: 'Materiel', bar: 'bg-orange-500' },
  { id: 'deplacement', label: 'Deplacements', short: 'Route', bar: 'bg-cyan-500' },
  { id: 'evacuation', label: 'Evacuation / decharge', short: 'Decharge', bar: 'bg-red-500' },
  { id: 'preparation', label: 'Preparation chantier', short: 'Prepa', bar: 'bg-indigo-500' },
  { id: 'logiciel', label: 'Logiciel / outils', short: 'Outils', bar: 'bg-rose-500' },
  { id: 'autre', label: 'Autre cout direct', short: 'Autre', bar: 'bg-slate-500' },
];

export const categoryOf = (id: string): Category => CATEGORIES.find((c) => c.id === id) ?? CATEGORIES[CATEGORIES.length - 1]!;

export type Mode = 'prix_impose' | 'marge_cible';

export interface CostItem {
  id: string;
  category: CategoryId;
  label: string;
  quantity: number;
  unit: string;
  unitCostHT: number;
  wastePct: number;
}

export interface Scenario {
  id: string;
  name: string;
  metier: string;
  prestation: string;
  mode: Mode;
  priceHT: number;
  targetMarginPct: number;
  discountPct: number;
  overheadPct: number;
  riskPct: number;
  vatPct: number;
  depositPct: number;
  retentionPct: number;
  clientDelayDays: number;
  supplierDelayDays: number;
  notes: string;
  lines: CostItem[];
  createdAt: string;
  updatedAt: string;
}

export type NumberKey =
  | 'priceHT'
  | 'targetMarginPct'
  | 'discountPct'
  | 'overheadPct'
  | 'riskPct'
  | 'vatPct'
  | 'depositPct'
  | 'retentionPct'
  | 'clientDelayDays'
  | 'supplierDelayDays';

/** Range of each setting; typed values are brought inside it. */
export const BOUNDS: Record<NumberKey, [number, number]> = {
  priceHT: [0, Number.POSITIVE_INFINITY],
  targetMarginPct: [0, 90],
  discountPct: [0, 80],
  overheadPct: [0, 100],
  riskPct: [0, 100],
  vatPct: [0, 20],
  depositPct: [0, 100],
  retentionPct: [0, 30],
  clientDelayDays: [0, 180],
  supplierDelayDays: [0, 180],
};

export const VAT_RATES = [20, 10, 5.5, 0] as const;

/** A stored value as a number: numbers as they are, text with its first comma as a point; else 0. */
export function readNumber(value: unknown): number {
  if (typeof value === 'number') return Number.isFinite(value) ? value : 0;
  const n = Number(String(value ?? '').replace(',', '.'));
  return Number.isFinite(n) ? n : 0;
}

/** Inside [min, max]; unreadable text gives the lower bound. */
export function clampTyped(value: unknown, [min, max]: [number, number]): number {
  const text = String(value ?? '').trim();
  const n = Number(text.replace(',', '.'));
  if (text === '' || !Number.isFinite(n)) return min;
  return Math.min(max, Math.max(min, n));
}

export function emptyScenario(): Scenario {
  const now = nowIso();
  return {
    id: newId(),
    name: '',
    metier: '',
    prestation: '',
    mode: 'prix_impose',
    priceHT: 0,
    targetMarginPct: 0,
    discountPct: 0,
    overheadPct: 0,
    riskPct: 0,
    vatPct: 0,
    depositPct: 0,
    retentionPct: 0,
    clientDelayDays: 0,
    supplierDelayDays: 0,
    notes: '',
    lines: [],
    createdAt: now,
    updatedAt: now,
  };
}

const CATEGORY_IDS = new Set<string>(CATEGORIES.map((c) => c.id));
const NUMBER_KEYS = Object.keys(BOUNDS) as NumberKey[];

/** A stored scenario as the page edits it: numbers read as numbers, texts as texts, items as a list. */
export function normaliseScenario(raw: Scenario): Scenario {
  const base = emptyScenario();
  const text = (v: unknown, fallback: string) => (typeof v === 'string' ? v : fallback);
  const s: Scenario = {
    ...base,
    id: text(raw.id, base.id),
    name: text(raw.name, ''),
    metier: text(raw.metier, ''),
    prestation: text(raw.prestation, ''),
    mode: raw.mode === 'marge_cible' ? 'marge_cible' : 'prix_impose',
    notes: text(raw.notes, ''),
    createdAt: text(raw.createdAt, base.createdAt),
    updatedAt: text(raw.updatedAt, base.updatedAt),
    lines: (Array.isArray(raw.lines) ? raw.lines : [])
      .filter((l) => l && typeof l === 'object')
      .map((l) => ({
        id: text(l.id, newId()),
        category: CATEGORY_IDS.has(l.category) ? l.category : 'autre',
        label: text(l.label, ''),
        quantity: readNumber(l.quantity),
        unit: text(l.unit, ''),
        unitCostHT: readNumber(l.unitCostHT),
        wastePct: readNumber(l.wastePct),
      })),
  };
  for (const k of NUMBER_KEYS) s[k] = readNumber(raw[k]);
  return s;
}

export function newItem(category: CategoryId): CostItem {
  return {
    id: newId(),
    category,
    label: categoryOf(category).label,
    quantity: 1,
    unit: category === 'main_oeuvre' ? 'h' : 'u',
    unitCostHT: 0,
    wastePct: 0,
  };
}

/** Items copied under new identifiers (templates, packs, assistants, copies). */
export const withNewIds = (items: readonly Omit<CostItem, 'id'>[]): CostItem[] => items.map((i) => ({ ...i, id: newId() }));

export function duplicateScenario(s: Scenario): Scenario {
  const now = nowIso();
  return { ...s, id: newId(), name: `${s.name} - copie`, lines: withNewIds(s.lines), createdAt: now, updatedAt: now };
}

export const STORAGE_KEY = 'brelane_rentabilite_scenarios';

/** The saved list; anything unreadable reads as no scenario. */
export function readSaved(storage: Pick<Storage, 'getItem'> = localStorage): Scenario[] {
  try {
    const parsed: unknown = JSON.parse(storage.getItem(STORAGE_KEY) ?? 'null');
    return Array.isArray(parsed) ? (parsed.filter((s) => s && typeof s === 'object') as Scenario[]) : [];
  } catch {
    return [];
  }
}

const byUpdatedDesc = (a: Scenario, b: Scenario) => (a.updatedAt < b.updatedAt ? 1 : a.updatedAt > b.updatedAt ? -1 : 0);

/** Saves the scenario (replacing the one with its id) and returns the list as written. */
export function saveScenario(s: Scenario, saved: readonly Scenario[], storage: Pick<Storage, 'setItem'> = localStorage): Scenario[] {
  const stamped = { ...s, updatedAt: nowIso() };
  const list = [stamped, ...saved.filter((x) => x.id !== s.id)].sort(byUpdatedDesc);
  storage.setItem(STORAGE_KEY, JSON.stringify(list));
  return list;
}

export function deleteSaved(id: string, saved: readonly Scenario[], storage: Pick<Storage, 'setItem'> = localStorage): Scenario[] {
  const list = saved.filter((x) => x.id !== id);
  storage.setItem(STORAGE_KEY, JSON.stringify(list));
  return list;
}

/** "{name}-rapport.pdf" with every run of other characters than a-z and digits as "-". */
export function fileStem(name: string): string {
  if (name.trim() === '') return 'rentabilite';
  return name.replace(/[^a-zA-Z0-9]+/g, '-').toLowerCase();
}
export const reportFileName = (name: string) => `${fileStem(name)}-rapport.pdf`;
export const jsonFileName = (name: string) => `${fileStem(name)}.json`;

/** "28,0 %": a comma and the given decimals. */
export function formatPct(value: number, decimals = 0): string {
  return `${readNumber(value).toFixed(decimals).replace('.', ',')} %`;
}
