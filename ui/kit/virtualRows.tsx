// Long tables draw only the rows in view: spacer rows above and below keep the
// table's own layout (column widths, sticky heading) and the scroll length.
import { useRef } from 'react';
import { measureElement, useVirtualizer } from '@tanstack/react-virtual';

export function useVirtualRows(count: number, estimate: number, overscan = 12) {
  const scrollRef = useRef<HTMLDivElement>(null);
  // Rows not drawn yet are counted at the height of the last row measured: a row drawn while
  // scrolling then measures as expected and moves nothing, whatever the length of the list.
  const typical = useRef(estimate);
  const virtualizer = useVirtualizer({
    count,
    getScrollElement: () => scrollRef.current,
    estimateSize: () => typical.current,
    overscan,
    measureElement: (element, entry, instance) => {
      const size = measureElement(element, entry, instance);
      if (size > 0) typical.current = size;
      return size;
    },
  });
  const items = virtualizer.getVirtualItems();
  const top = items[0]?.start ?? 0;
  const bottom = items.length > 0 ? virtualizer.getTotalSize() - (items[items.length - 1]?.end ?? 0) : 0;
  return { scrollRef, items, top, bottom, measure: virtualizer.measureElement };
}

export function SpacerRow({ height, columns }: { height: number; columns: number }) {
  if (height <= 0) return null;
  return (
    <tr aria-hidden="true">
      <td colSpan={columns} style={{ height, padding: 0, border: 0 }} />
    </tr>
  );
}
