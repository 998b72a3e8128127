import { describe, expect, it } from 'vitest';
import { selectAllState } from './listPage';
import { matchesSearch, searchKey } from './searchKeys';

describe('select-all box', () => {
  it.each([
    [['a', 'b'], [], 'none'],
    [['a', 'b'], ['c'], 'none'],
    [['a', 'b'], ['a', 'c'], 'some'],
    [['a', 'b'], ['a', 'b', 'c'], 'all'],
    [[], ['a'], 'none'],
  ] as const)('listed %j, ticked %j: %s', (listed, ticked, expected) => {
    expect(selectAllState(listed, new Set(ticked))).toBe(expected);
  });
});

describe('search keys', () => {
  it('lower-cases the fields, leaves out the missing ones and matches the typed text in any case', () => {
    const key = searchKey(['F-2026-001', null, undefined, 'Élise DUPONT', 42]);
    expect(key).toBe('f-2026-001\nélise dupont\n42');
    expect(matchesSearch(key, 'ÉLISE')).toBe(true);
    expect(matchesSearch(key, '2026-001')).toBe(true);
    expect(matchesSearch(key, '')).toBe(true);
    expect(matchesSearch(key, 'elise')).toBe(false);
  });
});
