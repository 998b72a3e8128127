import { describe, expect, it } from 'vitest';
import { windowPieces, withPinned } from './rowWindow';

describe('windowPieces', () => {
  // Rows of 100 px whose first starts 300 px down the scroller.
  const at = (index: number) => ({ index, start: 300 + index * 100, end: 400 + index * 100 });
  it.each([
    { name: 'the whole list', rows: [0, 1, 2], total: 300, pieces: [{ index: 0 }, { index: 1 }, { index: 2 }] },
    { name: 'the top', rows: [0, 1], total: 1000, pieces: [{ index: 0 }, { index: 1 }, { gap: 800 }] },
    { name: 'the middle', rows: [4, 5, 6], total: 1000, pieces: [{ gap: 400 }, { index: 4 }, { index: 5 }, { index: 6 }, { gap: 300 }] },
    { name: 'the bottom', rows: [8, 9], total: 1000, pieces: [{ gap: 800 }, { index: 8 }, { index: 9 }] },
    {
      name: 'a kept row far from the others, given out of order',
      rows: [6, 1, 7],
      total: 1000,
      pieces: [{ gap: 100 }, { index: 1 }, { gap: 400 }, { index: 6 }, { index: 7 }, { gap: 200 }],
    },
    { name: 'no row', rows: [], total: 500, pieces: [{ gap: 500 }] },
  ])('$name', ({ rows, total, pieces }) => {
    expect(windowPieces(rows.map(at), 300, total)).toEqual(pieces);
  });
});

describe('withPinned', () => {
  it.each([
    { drawn: [3, 4, 5], pinned: null, expected: [3, 4, 5] },
    { drawn: [3, 4, 5], pinned: 4, expected: [3, 4, 5] },
    { drawn: [3, 4, 5], pinned: 0, expected: [0, 3, 4, 5] },
    { drawn: [3, 4, 5], pinned: 9, expected: [3, 4, 5, 9] },
    // The focused entry was just removed.
    { drawn: [3, 4, 5], pinned: -1, expected: [3, 4, 5] },
    { drawn: [3, 4, 5], pinned: 10, expected: [3, 4, 5] },
  ])('keeps $pinned with $drawn', ({ drawn, pinned, expected }) => {
    expect(withPinned(drawn, pinned, 10)).toEqual(expected);
  });
});

