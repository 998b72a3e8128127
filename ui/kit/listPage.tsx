// The parts of a list page (quotes, invoices, credit notes): title bar, totals, status
// filters, search, export of the selection, ticked rows and the sortable table.
import { Fragment, useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { Download, Search } from 'lucide-react';
import { SortableHeader } from './SortableHeader';
import { nextSort, type SortState } from './sorting';
import { secondaryButton } from './styles';
import { SpacerRow, useVirtualRows } from './virtualRows';

/** The ticked rows of a list: ticking a row again unticks it. */
export function useSelection() {
  const [ticked, setTicked] = useState<Set<string>>(() => new Set());
  const onTick = useCallback((id: string) => {
    setTicked((prev) => {
      const next = new Set(prev);
      if (next.has(id)) next.delete(id);
      else next.add(id);
      return next;
    });
  }, []);
  const untick = useCallback((id: string) => {
    setTicked((prev) => {
      if (!prev.has(id)) return prev;
      const next = new Set(prev);
      next.delete(id);
      return next;
    });
  }, []);
  /** Ticks all the given rows, or unticks them when they are all ticked already. */
  const toggleAll = useCallback((ids: readonly string[]) => {
    setTicked((prev) => {
      const next = new Set(prev);
      if (selectAllState(ids, prev) === 'all') for (const id of ids) next.delete(id);
      else for (const id of ids) next.add(id);
      return next;
    });
  }, []);
  return { ticked, onTick, untick, toggleAll };
}

/** How many of the listed rows are ticked: none, some or all. */
export function selectAllState(ids: readonly string[], ticked: ReadonlySet<string>): SelectAllState {
  if (ticked.size === 0 || ids.length === 0) return 'none';
  let n = 0;
  for (const id of ids) if (ticked.has(id)) n++;
  return n === 0 ? 'none' : n === ids.length ? 'all' : 'some';
}

/** The header's select-all box for the listed rows. */
export function useSelectAll(ids: readonly string[], ticked: ReadonlySet<string>, toggleAll: (ids: readonly string[]) => void) {
  const state = useMemo(() => selectAllState(ids, ticked), [ids, ticked]);
  return useMemo(() => ({ state, onToggle: () => toggleAll(ids) }), [state, ids, toggleAll]);
}

export function ListTitleBar({ icon, title, children }: { icon: ReactNode; title: ReactNode; children?: ReactNode }) {
  return (
    <div className="flex flex-wrap items-center justify-between gap-3">
      <h1 className="flex items-center gap-2 text-xl font-semibold text-ink">
        {icon}
        {title}
      </h1>
      {children}
    </div>
  );
}

export interface ListTotal {
  label: string;
  value: string;
  className?: string;
}

export function TotalsBar({ totals }: { totals: readonly ListTotal[] }) {
  return (
    <div className="flex flex-wrap items-center gap-4 text-sm">
      {totals.map((t) => (
        <span key={t.label} className={t.className}>
          {`${t.label} : `}
          <strong>{t.value}</strong>
        </span>
      ))}
    </div>
  );
}

export interface StatusFilterOption<F extends string> {
  filter: F;
  label: string;
  count: number;
}

export function StatusFilters<F extends string>({ options, value, onChange }: { options: readonly StatusFilterOption<F>[]; value: F; onChange: (f: F) => void }) {
  return (
    <div className="flex flex-wrap gap-1.5" role="group" aria-label="Filtrer par statut">
      {options.map(({ filter, label, count }) => (
        <button
          key={filter}
          type="button"
          aria-pressed={value === filter}
          className={`rounded-full px-3 py-1 text-sm font-medium ${value === filter ? 'bg-primary-600 text-white' : 'bg-surface text-muted hover:text-ink'}`}
          onClick={() => onChange(filter)}
        >
          {`${label} (${count})`}
        </button>
      ))}
    </div>
  );
}

export function ListSearch({ value, onChange, placeholder }: { value: string; onChange: (text: string) => void; placeholder: string }) {
  return (
    <label className="relative block max-w-md">
      <Search size={16} className="absolute left-3 top-1/2 -translate-y-1/2 text-muted" />
      <input
        type="search"
        className="w-full rounded-lg border border-line bg-surface py-2 pl-9 pr-3 text-sm text-ink"
        placeholder={placeholder}
        value={value}
        onChange={(e) => onChange(e.target.value)}
      />
    </label>
  );
}

/** Exports the ticked rows, or every listed row when none is ticked. */
export function ExportButton({ selected, onExport }: { selected: number; onExport: () => void }) {
  return (
    <button type="button" className={secondaryButton} onClick={onExport}>
      <Download size={16} />
      {selected > 0 ? `Exporter (${selected})` : 'Export CSV'}
    </button>
  );
}

export function EmptyList({ title, hint }: { title: string; hint: string }) {
  return (
    <div className="rounded-xl border border-line bg-surface p-10 text-center">
      <p className="font-medium text-ink">{title}</p>
      <p className="text-sm text-muted">{hint}</p>
    </div>
  );
}

export interface ListColumn<K extends string> {
  /** Absent for a column that cannot be sorted. */
  key?: K;
  label: string;
  className?: string;
}

/** The place of a drawn row: rows pass both to their `<tr>` so the table can measure them. */
export interface RowPlace {
  index: number;
  measure: (row: HTMLTableRowElement | null) => void;
}

/** The attributes a drawn row puts on its `<tr>` (passed as two plain props, so row memos hold). */
export const rowPlaceProps = (index: number, measure: RowPlace['measure']) => ({ ref: measure, 'data-index': index, 'aria-rowindex': index + 2 });

export type SelectAllState = 'none' | 'some' | 'all';

/** Ticks every listed row, or unticks them all when they are all ticked. */
function SelectAllBox({ state, onToggle }: { state: SelectAllState; onToggle: () => void }) {
  const ref = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (ref.current) ref.current.indeterminate = state === 'some';
  }, [state]);
  return <input ref={ref} type="checkbox" aria-label="Tout selectionner" checked={state === 'all'} onChange={onToggle} />;
}

/**
 * The table of a list page: a column for the tick boxes, the columns, one for the row actions.
 * Only the rows in view are in the document; the others are spacer height, so a list of any
 * length costs the same to draw and to scroll.
 */
export function ListTable<K extends string, T>({
  columns,
  sort,
  onSort,
  rows,
  rowKey,
  renderRow,
  selectAll,
  estimate = 49,
}: {
  columns: readonly ListColumn<K>[];
  sort: SortState<K>;
  onSort: (next: SortState<K>) => void;
  rows: readonly T[];
  rowKey: (row: T) => string;
  renderRow: (row: T, place: RowPlace) => ReactNode;
  selectAll?: { state: SelectAllState; onToggle: () => void };
  /** Height of a row before it is measured, in pixels. */
  estimate?: number;
}) {
  const virtual = useVirtualRows(rows.length, estimate, 8);
  const span = columns.length + 2;
  return (
    <div ref={virtual.scrollRef} className="max-h-[70vh] overflow-auto rounded-xl border border-line bg-surface" data-testid="list-scroll">
      <table className="w-full text-sm" aria-rowcount={rows.length + 1}>
        <thead className="sticky top-0 z-10 border-b border-line bg-surface text-left text-xs font-semibold text-muted">
          <tr aria-rowindex={1}>
            <th className="w-8 px-3 py-2">{selectAll ? <SelectAllBox state={selectAll.state} onToggle={selectAll.onToggle} /> : null}</th>
            {columns.map((c) =>
              c.key ? (
                <SortableHeader
                  key={c.label}
                  label={c.label}
                  column={c.key}
                  sort={sort}
                  onSort={(k) => onSort(nextSort(sort, k))}
                  className={`px-3 py-2 ${c.className ?? ''}`}
                />
              ) : (
                <th key={c.label} className={`px-3 py-2 ${c.className ?? ''}`}>
                  {c.label}
                </th>
              ),
            )}
            <th className="px-3 py-2">
              <span className="sr-only">Actions</span>
            </th>
          </tr>
        </thead>
        <tbody>
          <SpacerRow height={virtual.top} columns={span} />
          {virtual.items.map((item) => {
            const row = rows[item.index];
            return row === undefined ? null : <Fragment key={rowKey(row)}>{renderRow(row, { index: item.index, measure: virtual.measure })}</Fragment>;
          })}
          <SpacerRow height={virtual.bottom} columns={span} />
        </tbody>
      </table>
    </div>
  );
}
