// Definitive numbers of quotes, invoices and credit notes: a per-kind pattern
// filled with a counter that the backend advances.
import { getSupabase } from './backend';
import { currentUserId, dataOf } from './dbShared';

export type NumberingKind = 'devis' | 'factures' | 'avoirs';
export type NumberingPeriod = 'yearly' | 'quarterly' | 'monthly' | 'continuous';

export interface NumberingConfig {
  prefix: string;
  pattern: string;
  period: NumberingPeriod | string;
}

export const NUMBERING_KINDS: readonly NumberingKind[] = ['devis', 'factures', 'avoirs'];

export const DEFAULT_NUMBERING: Readonly<Record<NumberingKind, Readonly<NumberingConfig>>> = {
  devis: { prefix: 'D', pattern: '{PREFIX}{YY}{#}', period: 'yearly' },
  factures: { prefix: 'F', pattern: '{PREFIX}{YY}{#}', period: 'yearly' },
  avoirs: { prefix: 'AV', pattern: '{PREFIX}{YY}{#}', period: 'yearly' },
};

export function numberingStorageKey(kind: NumberingKind): string {
  return `numbering_${kind}`;
}

function storage(): Storage | null {
  try {
    return typeof globalThis.localStorage === 'undefined' ? null : globalThis.localStorage;
  } catch {
    return null;
  }
}

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return value != null && typeof value === 'object' && !Array.isArray(value);
}

export function getNumberingConfig(kind: NumberingKind): NumberingConfig {
  const defaults = { ...DEFAULT_NUMBERING[kind] };
  let stored: unknown = null;
  try {
    const text = storage()?.getItem(numberingStorageKey(kind));
    if (text != null) stored = JSON.parse(text);
  } catch {
    return defaults;
  }
  return isPlainObject(stored) ? ({ ...defaults, ...stored } as NumberingConfig) : defaults;
}

export function saveNumberingConfig(kind: NumberingKind, config: NumberingConfig): void {
  storage()?.setItem(numberingStorageKey(kind), JSON.stringify(config));
  void syncNumberingToProfile();
}

async function signedInUserId(): Promise<string | null> {
  try {
    return await currentUserId();
  } catch {
    return null;
  }
}

/** Copies the three settings to the profile so that every device numbers alike. */
export async function syncNumberingToProfile(): Promise<void> {
  try {
    const userId = await signedInUserId();
    if (!userId) return;
    const numbering_config = {
      devis: getNumberingConfig('devis'),
      factures: getNumberingConfig('factures'),
      avoirs: getNumberingConfig('avoirs'),
    };
    await getSupabase().from('profils').update({ numbering_config }).eq('id', userId);
  } catch {
    // Numbering goes on with the local settings.
  }
}

export async function loadNumberingFromProfile(): Promise<void> {
  try {
    const userId = await signedInUserId();
    if (!userId) return;
    const row = dataOf(await getSupabase().from('profils').select('numbering_config').eq('id', userId).maybeSingle()) as {
      numbering_config?: unknown;
    } | null;
    let config = row?.numbering_config;
    if (typeof config === 'string') config = JSON.parse(config);
    if (!isPlainObject(config)) return;
    for (const kind of NUMBERING_KINDS) {
      const settings = config[kind];
      if (isPlainObject(settings))
        storage()?.setItem(numberingStorageKey(kind), JSON.stringify({ ...DEFAULT_NUMBERING[kind], ...settings }));
    }
  } catch {
    // Numbering goes on with the local settings.
  }
}

const pad = (n: number, width: number) => String(n).padStart(width, '0');

export function counterKey(kind: string, period: string, date: Date = new Date()): string {
  const year = date.getFullYear();
  switch (period) {
    case 'yearly':
      return `${kind}:${year}`;
    case 'quarterly':
      return `${kind}:${year}-T${Math.floor(date.getMonth() / 3) + 1}`;
    case 'monthly':
      return `${kind}:${year}-${pad(date.getMonth() + 1, 2)}`;
    default:
      return kind;
  }
}

export function formatDocumentNumber(
  config: Partial<NumberingConfig>,
  value: number | string,
  date: Date = new Date(),
): string {
  const year = String(date.getFullYear());
  const v = String(value);
  const replacements: [string, string][] = [
    ['{PREFIX}', config.prefix ?? ''],
    ['{YYYY}', year],
    ['{YY}', year.slice(-2)],
    ['{MM}', pad(date.getMonth() + 1, 2)],
    ['{Q}', String(Math.floor(date.getMonth() / 3) + 1)],
    ['{####}', v.padStart(4, '0')],
    ['{###}', v.padStart(3, '0')],
    ['{##}', v.padStart(2, '0')],
    ['{#}', v],
  ];
  let out = String(config.pattern ?? '');
  for (const [token, by] of replacements) out = out.split(token).join(by);
  return out;
}

/**
 * The counter value in the answer of next_numero: digits alone, or the last
 * run of digits of an answer that is already a formatted number.
 */
export function counterValueFromAnswer(answer: unknown): number {
  if (answer == null || answer === '') throw new Error("La numerotation serveur n'a retourne aucun numero.");
  const text = String(answer);
  if (/^\d+$/.test(text)) return Number(text);
  const runs = text.match(/\d+/g);
  const last = runs?.[runs.length - 1];
  if (last == null) throw new Error('La numerotation serveur a retourne un numero invalide.');
  return Number(last);
}

export type NumberingCode = 'DEV' | 'FAC' | 'AV';

export async function nextDocumentNumber(kind: 'devis' | 'factures', code: NumberingCode | string): Promise<string> {
  const userId = await currentUserId();
  const settingsKind: NumberingKind = kind === 'devis' ? 'devis' : code === 'AV' ? 'avoirs' : 'factures';
  const config = getNumberingConfig(settingsKind);
  // One instant for the key and the pattern, so that both name the same period.
  const now = new Date();
  const key = counterKey(code === 'AV' ? 'avoirs' : kind, config.period, now);
  const { data, error } = await getSupabase().rpc('next_numero', {
    p_user_id: userId,
    p_cle: key,
    p_prefix: config.prefix,
  });
  if (error) throw error;
  return formatDocumentNumber(config, counterValueFromAnswer(data), now);
}
