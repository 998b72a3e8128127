// A grid of cards that draws only the rows in view: spacer blocks above and below keep the
// scroll length, and each drawn row is measured, so cards may have any height.
import { Fragment, useEffect, useRef, useState, type ReactNode } from 'react';
import { observeElementRect, useVirtualizer } from '@tanstack/react-virtual';

// The box takes the height of its cards: until some are drawn it has none, so it counts as a screenful.
const UNDRAWN = { width: 1024, height: 800 };

export function CardGrid<T>({
  items,
  itemKey,
  renderItem,
  columnsFor,
  estimate,
  testId,
}: {
  items: readonly T[];
  itemKey: (item: T) => string;
  renderItem: (item: T) => ReactNode;
  /** The number of columns for the grid's width in pixels. */
  columnsFor: (width: number) => number;
  /** Height of a row of cards before it is measured, gap included. */
  estimate: number;
  testId?: string;
}) {
  const scrollRef = useRef<HTMLDivElement>(null);
  const [columns, setColumns] = useState(1);
  useEffect(() => {
    const box = scrollRef.current;
    if (!box) return;
    setColumns(columnsFor(box.clientWidth));
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => setColumns(columnsFor(box.clientWidth)));
    observer.observe(box);
    return () => observer.disconnect();
  }, [columnsFor]);
  const rowCount = Math.ceil(items.length / columns);
  const virtualizer = useVirtualizer({
    count: rowCount,
    getScrollElement: () => scrollRef.current,
    estimateSize: () => estimate,
    overscan: 3,
    initialRect: UNDRAWN,
    observeElementRect: (instance, report) => observeElementRect(instance, (rect) => report(rect.height > 0 ? rect : UNDRAWN)),
  });
  const rows = virtualizer.getVirtualItems();
  const top = rows[0]?.start ?? 0;
  const bottom = rows.length > 0 ? virtualizer.getTotalSize() - (rows[rows.length - 1]?.end ?? 0) : 0;
  return (
    <div ref={scrollRef} data-testid={testId} className="max-h-[calc(100vh-15rem)] overflow-y-auto pr-1">
      <div style={{ height: top }} />
      {rows.map((row) => (
        <div
          key={row.key}
          ref={virtualizer.measureElement}
          data-index={row.index}
          className="grid gap-4 pb-4"
          style={{ gridTemplateColumns: `repeat(${columns}, minmax(0, 1fr))` }}
        >
          {items.slice(row.index * columns, row.index * columns + columns).map((item) => (
            <Fragment key={itemKey(item)}>{renderItem(item)}</Fragment>
          ))}
        </div>
      ))}
      <div style={{ height: bottom }} />
    </div>
  );
}
