// The parts of a list page (quotes, invoices, credit notes): title bar, totals, status
// filters, search, export of the selection, ticked rows and the sortable table.
import { useCallback, useState, type ReactNode } from 'react';
import { Download, Search } from 'lucide-react';
import { SortableHeader } from './SortableHeader';
import { nextSort, type SortState } from './sorting';
import { secondaryButton } from './styles';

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
  return { ticked, onTick, untick };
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

/** The table of a list page: a column for the tick boxes, the columns, one for the row actions. */
export function ListTable<K extends string>({
  columns,
  sort,
  onSort,
  children,
}: {
  columns: readonly ListColumn<K>[];
  sort: SortState<K>;
  onSort: (next: SortState<K>) => void;
  children: ReactNode;
}) {
  return (
    <div className="overflow-x-auto rounded-xl border border-line bg-surface">
      <table className="w-full text-sm">
        <thead className="border-b border-line text-left text-xs font-semibold text-muted">
          <tr>
            <th className="w-8 px-3 py-2" />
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
            <th className="px-3 py-2" />
          </tr>
        </thead>
        <tbody>{children}</tbody>
      </table>
    </div>
  );
}
