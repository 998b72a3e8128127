// Which rows of a long document the table draws, and the blank space that stands in for the others.
import type { LigneType } from '../../core';
import type { EditorVariant } from './variants';

/** From this many entries on, only the rows near the visible part are drawn. */
export const WINDOW_FROM = 60;

/** Rows drawn beyond each edge of the visible part, so that Tab and short scrolls land on drawn rows. */
export const WINDOW_OVERSCAN = 4;

/** A drawn row as the virtualizer places it: its index and its top and bottom, in pixels. */
export interface PlacedRow {
  index: number;
  start: number;
  end: number;
}

export type WindowPiece = { gap: number } | { index: number };

/**
 * The drawn rows in order, with a gap before, between and after them wherever rows are left out.
 * `offset` is where the table's first row starts in the scroller; `total` the height of all rows.
 */
export function windowPieces(rows: readonly PlacedRow[], offset: number, total: number): WindowPiece[] {
  const pieces: WindowPiece[] = [];
  let at = 0;
  for (const row of [...rows].sort((a, b) => a.index - b.index)) {
    const top = row.start - offset;
    if (top > at) pieces.push({ gap: top - at });
    pieces.push({ index: row.index });
    at = Math.max(at, row.end - offset);
  }
  if (total > at) pieces.push({ gap: total - at });
  return pieces;
}

/** The drawn indexes with one more kept, the row holding the focus, so that typing never loses it. */
export function withPinned(indexes: readonly number[], pinned: number | null, count: number): number[] {
  if (pinned == null || pinned < 0 || pinned >= count || indexes.includes(pinned)) return [...indexes];
  return [...indexes, pinned].sort((a, b) => a - b);
}

/** A first guess of a row's height before it is drawn and measured. */
export function estimatedRowHeight(kind: LigneType, variant: Pick<EditorVariant, 'lineDescriptionMinHeight' | 'freeTextMinHeight'>): number {
  // Cell padding and borders, and the formatting bar above a description.
  const bar = 38;
  if (kind === 'section' || kind === 'sous_section') return 44;
  if (kind === 'texte') return variant.freeTextMinHeight + bar + 10;
  return variant.lineDescriptionMinHeight + bar + 10;
}
