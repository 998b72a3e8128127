import { beforeEach, describe, expect, test } from 'vitest';
import {
  addErrorLogEntry,
  clearErrorLog,
  ERROR_LOG_KEY,
  errorLogText,
  makeEntry,
  readErrorLog,
  type ErrorLogEntry,
} from './errorLog';

const DAY = 24 * 60 * 60 * 1000;
const NOW = Date.parse('2026-03-10T12:00:00Z');
const at = (ms: number) => new Date(ms);

beforeEach(() => localStorage.clear());

describe('makeEntry', () => {
  test('an error gives its message and stack, the app and the version', () => {
    const e = new Error('boum');
    const entry = makeEntry('window.error', e, 'in Page', at(NOW));
    expect(entry).toMatchObject({ app: 'BRELANE', version: '0.1.17', type: 'window.error', message: 'boum', componentStack: 'in Page' });
    expect(entry.date).toBe('2026-03-10T12:00:00.000Z');
    expect(entry.stack).toContain('boum');
  });
  test.each([
    ['a string', 'refus', 'refus'],
    ['an object', { code: 42 }, '{"code":42}'],
    ['undefined', undefined, 'undefined'],
  ])('a rejected %s is written as text without stack', (_, value, message) => {
    const entry = makeEntry('unhandledrejection', value);
    expect(entry.message).toBe(message);
    expect(entry.stack).toBeNull();
  });
});

describe('addErrorLogEntry', () => {
  test('cuts both stacks to 2000 characters', () => {
    const entry: ErrorLogEntry = { ...makeEntry('page.error', new Error('x')), stack: 's'.repeat(5000), componentStack: 'c'.repeat(2001) };
    addErrorLogEntry(entry, localStorage, NOW);
    const [stored] = readErrorLog();
    expect(stored?.stack).toHaveLength(2000);
    expect(stored?.componentStack).toHaveLength(2000);
  });

  test('keeps the last ten, oldest dropped first', () => {
    for (let i = 0; i < 13; i++) addErrorLogEntry(makeEntry('window.error', new Error(`e${i}`), null, at(NOW)), localStorage, NOW);
    const log = readErrorLog();
    expect(log).toHaveLength(10);
    expect(log.map((e) => e.message)).toEqual(['e3', 'e4', 'e5', 'e6', 'e7', 'e8', 'e9', 'e10', 'e11', 'e12']);
  });

  test('an entry older than seven days disappears at the next error', () => {
    addErrorLogEntry(makeEntry('window.error', new Error('vieux'), null, at(NOW - 8 * DAY)), localStorage, NOW - 8 * DAY);
    addErrorLogEntry(makeEntry('window.error', new Error('recent'), null, at(NOW - 6 * DAY)), localStorage, NOW - 6 * DAY);
    expect(readErrorLog()).toHaveLength(2);
    addErrorLogEntry(makeEntry('window.error', new Error('nouveau'), null, at(NOW)), localStorage, NOW);
    expect(readErrorLog().map((e) => e.message)).toEqual(['recent', 'nouveau']);
  });

  test.each([
    ['unreadable JSON', '{pas du json'],
    ['not a list', '{"a":1}'],
  ])('an unreadable log (%s) drops the entry silently and stays as it was', (_, stored) => {
    localStorage.setItem(ERROR_LOG_KEY, stored);
    expect(() => addErrorLogEntry(makeEntry('window.error', new Error('x')), localStorage, NOW)).not.toThrow();
    expect(localStorage.getItem(ERROR_LOG_KEY)).toBe(stored);
    expect(readErrorLog()).toEqual([]);
  });

  test('a full storage drops the entry silently', () => {
    const full = {
      getItem: () => null,
      setItem: () => {
        throw new DOMException('quota', 'QuotaExceededError');
      },
    } as unknown as Storage;
    expect(() => addErrorLogEntry(makeEntry('window.error', new Error('x')), full, NOW)).not.toThrow();
  });
});

test('clearing empties the log; the text for support separates entries by ---', () => {
  addErrorLogEntry(makeEntry('window.error', new Error('un'), null, at(NOW)), localStorage, NOW);
  addErrorLogEntry(makeEntry('window.error', new Error('deux'), null, at(NOW)), localStorage, NOW);
  const text = errorLogText(readErrorLog());
  const parts = text.split('\n---\n');
  expect(parts.map((p) => (JSON.parse(p) as ErrorLogEntry).message)).toEqual(['un', 'deux']);
  expect(parts[0]).toContain('\n  "app": "BRELANE"');
  clearErrorLog();
  expect(readErrorLog()).toEqual([]);
});
