// Search over the shared lists (clients, quotes, invoices), opened by the top
// bar's button or Ctrl/Cmd+K.
import { useEffect, useMemo, useRef, useState, type KeyboardEvent } from 'react';
import { useNavigate } from 'react-router';
import { FileCheck2, FileText, Search, User, X } from 'lucide-react';
import { searchAll, moveSelection, type SearchResult } from './search';
import { useAppStore } from './store';

const GROUPS: { kind: SearchResult['kind']; heading: string }[] = [
  { kind: 'client', heading: 'Clients' },
  { kind: 'devis', heading: 'Devis' },
  { kind: 'facture', heading: 'Factures' },
];

const ICONS = { client: User, devis: FileText, facture: FileCheck2 } as const;

export function SearchDialog({ onClose }: { onClose: () => void }) {
  const clients = useAppStore((s) => s.clients);
  const devis = useAppStore((s) => s.devis);
  const factures = useAppStore((s) => s.factures);
  const navigate = useNavigate();
  const [query, setQuery] = useState('');
  const [selected, setSelected] = useState(0);
  const inputRef = useRef<HTMLInputElement>(null);
  const listRef = useRef<HTMLDivElement>(null);

  const results = useMemo(() => searchAll(query, clients, devis, factures), [query, clients, devis, factures]);

  useEffect(() => inputRef.current?.focus(), []);
  useEffect(() => {
    listRef.current?.querySelector('[data-selected="true"]')?.scrollIntoView({ block: 'nearest' });
  }, [selected, results]);

  const open = (r: SearchResult | undefined) => {
    if (!r) return;
    onClose();
    navigate(r.route);
  };

  const onKeyDown = (e: KeyboardEvent) => {
    if (e.key === 'ArrowDown') {
      e.preventDefault();
      setSelected((i) => moveSelection(i, 1, results.length));
    } else if (e.key === 'ArrowUp') {
      e.preventDefault();
      setSelected((i) => moveSelection(i, -1, results.length));
    } else if (e.key === 'Enter') {
      e.preventDefault();
      open(results[selected]);
    } else if (e.key === 'Escape') {
      e.preventDefault();
      onClose();
    }
  };

  const trimmed = query.trim();
  let index = -1;

  return (
    <div className="fixed inset-0 z-50 flex items-start justify-center bg-slate-900/50 px-4 pt-[12vh]" onMouseDown={onClose}>
      <div
        role="dialog"
        aria-label="Rechercher"
        className="w-full max-w-xl overflow-hidden rounded-2xl border border-line bg-surface shadow-2xl"
        onMouseDown={(e) => e.stopPropagation()}
      >
        <div className="flex items-center gap-2 border-b border-line px-4">
          <Search className="h-5 w-5 text-muted" aria-hidden="true" />
          <input
            ref={inputRef}
            value={query}
            onChange={(e) => {
              setQuery(e.target.value);
              setSelected(0);
            }}
            onKeyDown={onKeyDown}
            placeholder="Rechercher un client, devis, facture..."
            className="h-12 flex-1 bg-transparent text-sm text-ink outline-none placeholder:text-muted"
          />
          {query !== '' && (
            <button
              type="button"
              aria-label="Effacer"
              onClick={() => {
                setQuery('');
                setSelected(0);
                inputRef.current?.focus();
              }}
              className="rounded p-1 text-muted hover:text-ink"
            >
              <X className="h-4 w-4" />
            </button>
          )}
          <kbd className="rounded border border-line px-1.5 py-0.5 text-[10px] text-muted">Esc</kbd>
        </div>

        <div ref={listRef} className="max-h-[55vh] overflow-y-auto py-2">
          {trimmed === '' && (
            <p className="px-4 py-6 text-center text-sm text-muted">Tapez pour rechercher dans vos clients, devis et factures</p>
          )}
          {trimmed !== '' && results.length === 0 && (
            <p className="px-4 py-6 text-center text-sm text-muted">Aucun résultat pour "{trimmed}"</p>
          )}
          {GROUPS.map(({ kind, heading }) => {
            const group = results.filter((r) => r.kind === kind);
            if (group.length === 0) return null;
            const Icon = ICONS[kind];
            return (
              <div key={kind} className="py-1">
                <p className="px-4 py-1 text-xs font-semibold uppercase tracking-wide text-muted">{heading}</p>
                {group.map((r) => {
                  index++;
                  const mine = index;
                  const isSelected = mine === selected;
                  return (
                    <button
                      type="button"
                      key={`${r.kind}-${r.id}`}
                      data-selected={isSelected}
                      onMouseEnter={() => setSelected(mine)}
                      onClick={() => open(r)}
                      className={`flex w-full items-center gap-3 px-4 py-2 text-left ${isSelected ? 'bg-primary-500/10' : ''}`}
                    >
                      <Icon className="h-4 w-4 shrink-0 text-primary-500" aria-hidden="true" />
                      <span className="min-w-0 flex-1">
                        <span className="block truncate text-sm font-medium text-ink">{r.title}</span>
                        {r.subtitle && <span className="block truncate text-xs text-muted">{r.subtitle}</span>}
                      </span>
                      {r.amount && <span className="shrink-0 text-sm text-ink">{r.amount}</span>}
                    </button>
                  );
                })}
              </div>
            );
          })}
        </div>

        <div className="flex gap-4 border-t border-line px-4 py-2 text-xs text-muted">
          <span>
            <kbd className="font-sans">↑↓</kbd> naviguer
          </span>
          <span>
            <kbd className="font-sans">↵</kbd> ouvrir
          </span>
          <span>
            <kbd className="font-sans">Esc</kbd> fermer
          </span>
        </div>
      </div>
    </div>
  );
}
