import { describe, expect, it } from 'vitest';
import { writeBatches } from './batches';

const bodyBytes = (rows: unknown[]) => new TextEncoder().encode(JSON.stringify(rows)).length;

describe('writeBatches', () => {
  it.each([
    ['nothing', 0, 10, { maxRows: 3, maxBytes: 1000 }, []],
    ['under both limits', 3, 10, { maxRows: 3, maxBytes: 1000 }, [3]],
    ['cut by rows', 7, 10, { maxRows: 3, maxBytes: 1000 }, [3, 3, 1]],
    ['cut by bytes', 6, 100, { maxRows: 100, maxBytes: 300 }, [2, 2, 2]],
    ['a row past the byte limit goes alone', 3, 500, { maxRows: 100, maxBytes: 300 }, [1, 1, 1]],
  ])('%s', (_name, n, width, limits, sizes) => {
    const rows = Array.from({ length: n }, (_, i) => ({ i, notes: 'x'.repeat(width) }));
    const batches = writeBatches(rows, limits);
    expect(batches.map((b) => b.length)).toEqual(sizes);
    expect(batches.flat()).toEqual(rows);
    for (const b of batches) if (b.length > 1) expect(bodyBytes(b)).toBeLessThanOrEqual(limits.maxBytes);
  });

  it('counts accented text in UTF-8 bytes, as the body is sent', () => {
    const rows = Array.from({ length: 4 }, () => ({ nom: 'é'.repeat(100) }));
    const batches = writeBatches(rows, { maxRows: 100, maxBytes: 450 });
    expect(batches.map((b) => b.length)).toEqual([2, 2]);
    for (const b of batches) expect(bodyBytes(b)).toBeLessThanOrEqual(450);
  });
});
