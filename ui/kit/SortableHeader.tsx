import type { ReactNode } from 'react';
import { ArrowDown, ArrowUp } from 'lucide-react';
import type { SortState } from './sorting';

export interface SortableHeaderProps<K extends string> {
  label: ReactNode;
  column: K;
  sort: SortState<K>;
  /** Called with the column; pass `(k) => setSort((s) => nextSort(s, k))`. */
  onSort: (column: K) => void;
  className?: string;
}

/** A column header that sorts its list; the current column shows its direction. */
export function SortableHeader<K extends string>({ label, column, sort, onSort, className }: SortableHeaderProps<K>) {
  const active = sort.key === column;
  return (
    <th className={className} aria-sort={active ? (sort.direction === 'asc' ? 'ascending' : 'descending') : 'none'}>
      <button type="button" className="inline-flex items-center gap-1 hover:text-ink" onClick={() => onSort(column)}>
        {label}
        {active ? sort.direction === 'asc' ? <ArrowUp size={12} aria-label="croissant" /> : <ArrowDown size={12} aria-label="decroissant" /> : null}
      </button>
    </th>
  );
}
