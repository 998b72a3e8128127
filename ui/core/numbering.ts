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

/** The three fields a setting is made of, without whatever else local storage held. */
export const settingsOf = ({ prefix, pattern, period }: NumberingConfig): NumberingConfig => ({ prefix, pattern, period });

/** Copies the three settings to the profile so that every device numbers alike. */
export async function syncNumberingToProfile(): Promise<void> {
  try {
    const userId = await signedInUserId();
    if (!userId) return;
    const numbering_config = {
      devis: settingsOf(getNumberingConfig('devis')),
      factures: settingsOf(getNumberingConfig('factures')),
      avoirs: settingsOf(getNumberingConfig('avoirs')),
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

// ---- What a setting may hold ----
// The server refuses the same settings with the same messages (testdata/numbering.json),
// so that every stored pattern can be matched against numbers in one pass.

export const NUMERO_MAX_LENGTH = 64;
export const PATTERN_MAX_LENGTH = 50;
export const PREFIX_MAX_LENGTH = 10;
const COUNTER_MAX_DIGITS = 9;

type PatternPartKind = 'text' | 'prefix' | 'year4' | 'year2' | 'month' | 'quarter' | 'counter';
interface PatternPart {
  kind: PatternPartKind;
  text: string;
}

// Longer variables first, so that {YYYY} is not read as {YY}; each with the most characters it becomes.
const VARIABLES: readonly [string, PatternPartKind, number][] = [
  ['{PREFIX}', 'prefix', PREFIX_MAX_LENGTH],
  ['{YYYY}', 'year4', 4],
  ['{YY}', 'year2', 2],
  ['{MM}', 'month', 2],
  ['{Q}', 'quarter', 1],
  ['{####}', 'counter', COUNTER_MAX_DIGITS],
  ['{###}', 'counter', COUNTER_MAX_DIGITS],
  ['{##}', 'counter', COUNTER_MAX_DIGITS],
  ['{#}', 'counter', COUNTER_MAX_DIGITS],
];

/** The pattern read left to right: variables, and the text between them as written. */
function splitPattern(pattern: string): PatternPart[] {
  const parts: PatternPart[] = [];
  let textStart = 0;
  let i = 0;
  while (i < pattern.length) {
    const found = pattern[i] === '{' ? VARIABLES.find(([name]) => pattern.startsWith(name, i)) : undefined;
    if (!found) {
      i += 1;
      continue;
    }
    if (i > textStart) parts.push({ kind: 'text', text: pattern.slice(textStart, i) });
    parts.push({ kind: found[1], text: found[0] });
    i += found[0].length;
    textStart = i;
  }
  if (textStart < pattern.length) parts.push({ kind: 'text', text: pattern.slice(textStart) });
  return parts;
}

/** Characters as a person counts them (code points). */
const charCount = (text: string) => [...text].length;
// eslint-disable-next-line no-control-regex
const CONTROL = /[\u0000-\u001f\u007f]/;

function braceProblem(parts: PatternPart[]): string | null {
  for (const part of parts) {
    if (part.kind !== 'text') continue;
    const t = part.text;
    const open = t.search(/[{}]/);
    if (open < 0) continue;
    if (t[open] === '{') {
      const end = t.slice(open + 1).search(/[{}]/);
      if (end >= 0 && t[open + 1 + end] === '}')
        return `Variable inconnue ${t.slice(open, open + end + 2)} : utilisez {PREFIX}, {YYYY}, {YY}, {MM}, {Q} et {#}, {##}, {###} ou {####}.`;
    }
    return 'Accolade isolée dans le format du numéro : les accolades entourent seulement les variables, comme {YY} ou {#}.';
  }
  return null;
}

/**
 * Why a "Format du numéro" cannot number documents, or null when it can: not empty nor too long, only the known
 * variables, exactly one counter (none would give every document the same number), and numbers of at most
 * NUMERO_MAX_LENGTH characters whatever the prefix and counter.
 */
export function numberingPatternProblem(pattern: string): string | null {
  const text = pattern ?? '';
  if (/^[ \t\n\r\f\v]*$/.test(text)) return 'Le format du numéro est vide. Exemple : {PREFIX}{YY}{#}.';
  if (charCount(text) > PATTERN_MAX_LENGTH) return `Le format du numéro est trop long (${PATTERN_MAX_LENGTH} caractères au plus).`;
  if (CONTROL.test(text)) return 'Le format du numéro contient un caractère de contrôle (retour à la ligne, tabulation…).';
  const parts = splitPattern(text);
  const braces = braceProblem(parts);
  if (braces) return braces;
  const counters = parts.filter((p) => p.kind === 'counter').length;
  if (counters === 0)
    return 'Le format doit contenir le compteur {#} (ou {##}, {###}, {####}) : sans lui, tous les documents auraient le même numéro.';
  if (counters > 1) return 'Le format contient plusieurs compteurs : gardez un seul {#}, {##}, {###} ou {####}.';
  const longest = parts.reduce(
    (n, p) => n + (p.kind === 'text' ? charCount(p.text) : (VARIABLES.find(([name]) => name === p.text)?.[2] ?? 0)),
    0,
  );
  if (longest > NUMERO_MAX_LENGTH)
    return `Le format donnerait des numéros de plus de ${NUMERO_MAX_LENGTH} caractères : raccourcissez-le.`;
  return null;
}

export function numberingPrefixProblem(prefix: string): string | null {
  const text = prefix ?? '';
  if (charCount(text) > PREFIX_MAX_LENGTH) return `Le préfixe est trop long (${PREFIX_MAX_LENGTH} caractères au plus).`;
  if (CONTROL.test(text) || /[{}]/.test(text))
    return 'Le préfixe contient une accolade ou un caractère de contrôle : gardez des lettres et des chiffres.';
  return null;
}

const PERIODS: readonly string[] = ['yearly', 'quarterly', 'monthly', 'continuous'];

export function numberingPeriodProblem(period: string): string | null {
  return PERIODS.includes(period)
    ? null
    : 'Remise à zéro inconnue : yearly (tous les ans), quarterly (tous les trimestres), monthly (tous les mois) ou continuous (jamais).';
}

const KIND_TITLES: Record<NumberingKind, string> = { devis: 'Devis', factures: 'Factures', avoirs: 'Avoirs' };
const shown = (name: string) => [...name].slice(0, 40).join('').replace(new RegExp(CONTROL.source, 'g'), '?');

/** Why a profile's numbering_config would be refused by the server, or null. */
export function numberingConfigProblem(config: unknown): string | null {
  if (config === null) return null;
  if (!isPlainObject(config)) return 'numbering_config doit être un objet : devis, factures et avoirs.';
  for (const [kind, settings] of Object.entries(config)) {
    if (!(NUMBERING_KINDS as readonly string[]).includes(kind))
      return `numbering_config : membre inconnu « ${shown(kind)} » (devis, factures ou avoirs).`;
    const where = `numbering_config.${kind}`;
    if (!isPlainObject(settings)) return `${where} doit être un objet (prefix, pattern, period).`;
    for (const [field, value] of Object.entries(settings)) {
      if (field !== 'prefix' && field !== 'pattern' && field !== 'period')
        return `${where} : champ inconnu « ${shown(field)} » (prefix, pattern ou period).`;
      if (value === null) continue;
      if (typeof value !== 'string') return `${where}.${field} doit être un texte.`;
      const problem =
        field === 'prefix' ? numberingPrefixProblem(value) : field === 'pattern' ? numberingPatternProblem(value) : numberingPeriodProblem(value);
      if (problem) return `${KIND_TITLES[kind as NumberingKind]} : ${problem}`;
    }
  }
  return null;
}
