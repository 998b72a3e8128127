// The case file the server's tests read too: same rules, same messages.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import {
  formatDocumentNumber,
  numberingConfigProblem,
  numberingPatternProblem,
  numberingPrefixProblem,
  settingsOf,
} from './numbering';

const file = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..', 'testdata', 'numbering.json');
const cases = JSON.parse(fs.readFileSync(file, 'utf8')) as {
  patterns: { pattern: string; problem: string | null }[];
  prefixes: { prefix: string; problem: string | null }[];
  configs: { config: unknown; problem: string | null }[];
  formats: { pattern: string; prefix: string; value: number; date: string; numero: string }[];
};

describe('numbering settings shared with the server', () => {
  it.each(cases.patterns.map((c) => [c.pattern, c.problem] as const))('pattern %j → %j', (pattern, problem) => {
    expect(numberingPatternProblem(pattern)).toBe(problem);
  });

  it.each(cases.prefixes.map((c) => [c.prefix, c.problem] as const))('prefix %j → %j', (prefix, problem) => {
    expect(numberingPrefixProblem(prefix)).toBe(problem);
  });

  it.each(cases.configs.map((c) => [JSON.stringify(c.config), c.config, c.problem] as const))(
    'numbering_config %s → %j',
    (_shown, config, problem) => {
      expect(numberingConfigProblem(config)).toBe(problem);
    },
  );

  it.each(cases.formats.map((c) => [c.pattern, c.prefix, c.value, c.date, c.numero] as const))(
    '%s with %j and %d on %s → %s',
    (pattern, prefix, value, date, numero) => {
      const [y = 0, m = 1, d = 1] = date.split('-').map(Number);
      expect(formatDocumentNumber({ prefix, pattern, period: 'yearly' }, value, new Date(y, m - 1, d))).toBe(numero);
    },
  );

  it('sends the profile only the three fields of a setting', () => {
    const stored = { prefix: 'F', pattern: '{PREFIX}{#}', period: 'yearly', ancien: true } as never;
    expect(settingsOf(stored)).toEqual({ prefix: 'F', pattern: '{PREFIX}{#}', period: 'yearly' });
    expect(numberingConfigProblem({ factures: settingsOf(stored) })).toBeNull();
    expect(numberingConfigProblem({ factures: stored })).toMatch(/champ inconnu « ancien »/);
  });
});
