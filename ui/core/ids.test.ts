import { describe, expect, it } from 'vitest';
import { newId, nowIso } from './ids';

const ALPHABET = 'useandom-26T198340PX75pxJACKVERYMINDBUSHWOLF_GQZbfghjklqvwyzrict';

describe('newId', () => {
  it('gives 21 characters of the alphabet by default, and the length asked for', () => {
    for (const [size, id] of [
      [21, newId()],
      [8, newId(8)],
      [64, newId(64)],
    ] as const) {
      expect(id).toHaveLength(size);
      for (const ch of id) expect(ALPHABET).toContain(ch);
    }
  });

  it('uses the whole alphabet and repeats no identifier', () => {
    const ids = Array.from({ length: 2000 }, () => newId());
    expect(new Set(ids).size).toBe(ids.length);
    const seen = new Set(ids.join(''));
    expect(seen.size).toBe(64);
  });
});

describe('nowIso', () => {
  it('is the current time in UTC with milliseconds and a Z', () => {
    const before = Date.now();
    const stamp = nowIso();
    expect(stamp).toMatch(/^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z$/);
    const t = Date.parse(stamp);
    expect(t).toBeGreaterThanOrEqual(before);
    expect(t).toBeLessThanOrEqual(Date.now());
  });
});
