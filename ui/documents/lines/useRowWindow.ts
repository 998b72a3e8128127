import { useCallback, useLayoutEffect, useRef, useState, type FocusEvent, type RefObject } from 'react';
import { defaultRangeExtractor, useVirtualizer, type Range } from '@tanstack/react-virtual';
import type { Ligne } from '../../core';
import { entryKind } from './lineOperations';
import { estimatedRowHeight, WINDOW_FROM, WINDOW_OVERSCAN, windowPieces, withPinned, type WindowPiece } from './rowWindow';
import type { EditorVariant } from './variants';

/** The nearest ancestor that scrolls vertically and has more than it shows. */
function scrollParentOf(el: HTMLElement): HTMLElement | null {
  for (let p = el.parentElement; p; p = p.parentElement) {
    const y = getComputedStyle(p).overflowY;
    if ((y === 'auto' || y === 'scroll') && p.scrollHeight > p.clientHeight + 1) return p;
  }
  return null;
}

export interface RowWindow {
  /** Rows to draw and the gaps between them; null draws every row. */
  pieces: WindowPiece[] | null;
  /** Given to each drawn row (with its `data-index`), so that its real height replaces the guess. */
  measure: ((el: Element | null) => void) | undefined;
  onFocus: (e: FocusEvent<HTMLElement>) => void;
  onBlur: (e: FocusEvent<HTMLElement>) => void;
}

/**
 * Long documents draw only the rows near the visible part of the form's scroller. The row holding
 * the focus stays drawn wherever the scroll goes. Short documents, and pages without a scroller,
 * draw every row. Leaving rows out, rather than `content-visibility`, because table rows cannot be
 * size-contained: the browser would still lay out and paint every one of them.
 */
export function useRowWindow(lignes: readonly Ligne[], variant: EditorVariant, body: RefObject<HTMLElement | null>): RowWindow {
  const long = lignes.length >= WINDOW_FROM;
  // undefined: not looked for yet; null: none, every row is drawn. Its size as found, so that the
  // first rows drawn are already those in view.
  const [found, setFound] = useState<{ el: HTMLElement; rect: { width: number; height: number } } | null | undefined>(undefined);
  const scroller = found === undefined ? undefined : (found?.el ?? null);
  const [offset, setOffset] = useState(0);
  const [focusedId, setFocusedId] = useState<string | null>(null);
  const focusedIndex = focusedId == null ? null : lignes.findIndex((l) => l.id === focusedId);
  const rangeExtractor = useCallback(
    (range: Range) => withPinned(defaultRangeExtractor(range), focusedIndex, range.count),
    [focusedIndex],
  );
  // Sizes follow the entry, not its place: a moved or inserted row keeps what was measured. The
  // virtualizer places every row again when these change, so they change with the order and kinds
  // of the entries only, not with each keystroke.
  const latest = useRef(lignes);
  latest.current = lignes;
  const shape = long ? lignes.map((l) => `${l.id}:${entryKind(l)}`).join('|') : '';
  const getItemKey = useCallback((i: number) => latest.current[i]?.id ?? i, [shape]);
  const estimateSize = useCallback((i: number) => estimatedRowHeight(entryKind(latest.current[i]), variant), [shape, variant]);

  const virtualizer = useVirtualizer({
    count: lignes.length,
    enabled: long && scroller != null,
    getScrollElement: () => scroller ?? null,
    initialRect: found?.rect,
    estimateSize,
    getItemKey,
    overscan: WINDOW_OVERSCAN,
    scrollMargin: offset,
    rangeExtractor,
  });

  // The scroller is found once the table is in the page; where the table starts in it moves
  // whenever what sits above it grows or shrinks, so it is read again after every drawing.
  useLayoutEffect(() => {
    const tbody = body.current;
    if (!long || !tbody) return;
    let el = scroller;
    if (el === undefined) {
      el = scrollParentOf(tbody);
      setFound(el ? { el, rect: { width: el.clientWidth, height: el.clientHeight } } : null);
    }
    if (!el) return;
    const top = tbody.getBoundingClientRect().top - el.getBoundingClientRect().top + el.scrollTop;
    if (Math.abs(top - offset) >= 1) setOffset(top);
  });

  const onFocus = useCallback((e: FocusEvent<HTMLElement>) => {
    const id = (e.target as HTMLElement).closest('tr[data-ligne-id]')?.getAttribute('data-ligne-id') ?? null;
    setFocusedId(id);
  }, []);
  const onBlur = useCallback((e: FocusEvent<HTMLElement>) => {
    if (!e.currentTarget.contains(e.relatedTarget as Node | null)) setFocusedId(null);
  }, []);

  if (!long || scroller === null) return { pieces: null, measure: undefined, onFocus, onBlur };
  if (scroller === undefined) {
    // Before the scroller is known, room for every row and no row: the rows to draw depend on
    // where the table lands in it, which the next drawing, before anything is shown, knows.
    let total = 0;
    for (const l of lignes) total += estimatedRowHeight(entryKind(l), variant);
    return { pieces: [{ gap: total }], measure: undefined, onFocus, onBlur };
  }
  const placed = virtualizer.getVirtualItems().map((v) => ({ index: v.index, start: v.start, end: v.end }));
  return {
    pieces: windowPieces(placed, offset, virtualizer.getTotalSize()),
    measure: virtualizer.measureElement,
    onFocus,
    onBlur,
  };
}
