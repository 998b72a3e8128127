import { useCallback, useDeferredValue, useEffect, useMemo, useRef, useState } from 'react';
import { Plus, Users } from 'lucide-react';
import { observeElementRect, useVirtualizer } from '@tanstack/react-virtual';
import { dbCreateClient, dbDeleteClient, dbUpdateClient, type Client } from '../../core';
import { useAppStore } from '../../frame/store';
import { ConfirmActionModal, EmptyList, ExportButton, fieldBox, ListSearch, ListTitleBar, primaryButton } from '../../kit';
import { ClientFormModal, type ClientRecord } from '../../documents/shared';
import { downloadBlob } from '../../output/saving';
import { ClientCard } from './ClientCard';
import { ClientDetailModal } from './ClientDetailModal';
import {
  CLIENT_SORTS,
  clientDeletionError,
  clientsCsv,
  CLIENTS_CSV_NAME,
  deletionName,
  dossierClient,
  dossierFileName,
  figuresByClient,
  searchClients,
  sortClients,
  type ClientFigures,
  type ClientSort,
} from './clientRules';

const ROW_HEIGHT = 212;
const GAP = 16;
const UNMEASURED = { width: 1024, height: 800 };

/** One to three columns, by the width the grid has. */
function columnsFor(width: number): number {
  if (width >= 880) return 3;
  if (width >= 560) return 2;
  return 1;
}

interface GridProps {
  clients: readonly Client[];
  figures: (id: string) => ClientFigures;
  selectedId: string | null;
  onOpen: (id: string) => void;
  onEdit: (c: Client) => void;
  onDelete: (c: Client) => void;
}

// Only the rows in view are drawn: a book of thousands of clients scrolls and filters without delay.
function ClientGrid({ clients, figures, selectedId, onOpen, onEdit, onDelete }: GridProps) {
  const scrollRef = useRef<HTMLDivElement>(null);
  const [columns, setColumns] = useState(3);
  useEffect(() => {
    const box = scrollRef.current;
    if (!box || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => setColumns(columnsFor(box.clientWidth)));
    observer.observe(box);
    setColumns(columnsFor(box.clientWidth));
    return () => observer.disconnect();
  }, []);
  const rowCount = Math.ceil(clients.length / columns);
  const virtualizer = useVirtualizer({
    count: rowCount,
    getScrollElement: () => scrollRef.current,
    estimateSize: () => ROW_HEIGHT + GAP,
    overscan: 3,
    initialRect: UNMEASURED,
    // A box without layout yet still shows its first rows rather than none.
    observeElementRect: (instance, report) => observeElementRect(instance, (rect) => report(rect.height > 0 ? rect : UNMEASURED)),
  });
  return (
    <div ref={scrollRef} data-testid="clients-grid" className="h-[calc(100vh-15rem)] min-h-80 overflow-y-auto pr-1">
      <div className="relative w-full" style={{ height: virtualizer.getTotalSize() }}>
        {virtualizer.getVirtualItems().map((row) => (
          <div
            key={row.key}
            className="absolute left-0 top-0 grid w-full gap-4"
            style={{ transform: `translateY(${row.start}px)`, height: ROW_HEIGHT, gridTemplateColumns: `repeat(${columns}, minmax(0, 1fr))` }}
          >
            {clients.slice(row.index * columns, row.index * columns + columns).map((c) => (
              <ClientCard
                key={c.id}
                client={c}
                figures={figures(c.id)}
                selected={c.id === selectedId}
                onOpen={onOpen}
                onEdit={onEdit}
                onDelete={onDelete}
              />
            ))}
          </div>
        ))}
      </div>
    </div>
  );
}

function downloadText(text: string, type: string, fileName: string) {
  downloadBlob(new Blob([text], { type }), fileName);
}

export default function ClientsPage() {
  const clients = useAppStore((s) => s.clients);
  const devis = useAppStore((s) => s.devis);
  const factures = useAppStore((s) => s.factures);
  const chantiers = useAppStore((s) => s.chantiers);
  const addClient = useAppStore((s) => s.addClient);
  const updateClient = useAppStore((s) => s.updateClient);
  const removeClient = useAppStore((s) => s.removeClient);

  const [search, setSearch] = useState('');
  const [order, setOrder] = useState<ClientSort>('name_asc');
  const [detailId, setDetailId] = useState<string | null>(null);
  const [form, setForm] = useState<{ client: Client | null } | null>(null);
  const [toDelete, setToDelete] = useState<Client | null>(null);
  const [deleting, setDeleting] = useState(false);
  // The field answers at once; the grid follows as soon as it can.
  const term = useDeferredValue(search);

  const figures = useMemo(() => figuresByClient(devis, factures), [devis, factures]);
  const found = useMemo(() => searchClients(clients, term), [clients, term]);
  const listed = useMemo(() => sortClients(found, order, figures), [found, order, figures]);

  const detail = detailId ? clients.find((c) => c.id === detailId) : undefined;

  const onOpen = useCallback((id: string) => setDetailId(id), []);
  const onEdit = useCallback((c: Client) => setForm({ client: c }), []);
  const onDelete = useCallback((c: Client) => setToDelete(c), []);

  const save = async (record: ClientRecord) => {
    if (clients.some((c) => c.id === record.id)) updateClient(await dbUpdateClient(record));
    else addClient(await dbCreateClient(record));
  };

  const confirmDelete = async () => {
    if (!toDelete) return;
    setDeleting(true);
    try {
      await dbDeleteClient(toDelete.id);
      removeClient(toDelete.id);
      if (detailId === toDelete.id) setDetailId(null);
      setToDelete(null);
    } catch (error) {
      window.alert(clientDeletionError(error));
    } finally {
      setDeleting(false);
    }
  };

  const exportDossier = (c: Client) => {
    const now = new Date();
    const dossier = dossierClient(c, { devis, factures, chantiers }, now);
    downloadText(JSON.stringify(dossier, null, 2), 'application/json;charset=utf-8', dossierFileName(c, now));
  };

  return (
    <div className="space-y-4">
      <ListTitleBar icon={<Users size={22} className="text-primary-600" />} title={`${clients.length} client${clients.length > 1 ? 's' : ''}`}>
        <div className="flex gap-2">
          <ExportButton selected={0} onExport={() => downloadText(clientsCsv(listed), 'text/csv;charset=utf-8', CLIENTS_CSV_NAME)} />
          <button type="button" className={primaryButton} onClick={() => setForm({ client: null })}>
            <Plus size={16} /> Nouveau client
          </button>
        </div>
      </ListTitleBar>

      <div className="flex flex-wrap items-center gap-3">
        <div className="min-w-60 flex-1">
          <ListSearch value={search} onChange={setSearch} placeholder="Rechercher un client..." />
        </div>
        <select aria-label="Trier les clients" className={fieldBox} value={order} onChange={(e) => setOrder(e.target.value as ClientSort)}>
          {CLIENT_SORTS.map((s) => (
            <option key={s.value} value={s.value}>
              {s.label}
            </option>
          ))}
        </select>
      </div>

      {listed.length === 0 ? (
        term !== '' ? (
          <EmptyList title="Aucun résultat" hint="Essayez un autre terme" />
        ) : (
          <EmptyList title="Aucun client pour l'instant" hint="Cliquez sur « Nouveau client » pour commencer" />
        )
      ) : (
        <ClientGrid clients={listed} figures={figures} selectedId={detailId} onOpen={onOpen} onEdit={onEdit} onDelete={onDelete} />
      )}

      {detail ? (
        <ClientDetailModal
          client={detail}
          figures={figures(detail.id)}
          onExport={() => exportDossier(detail)}
          onEdit={() => setForm({ client: detail })}
          onClose={() => setDetailId(null)}
        />
      ) : null}

      {form ? <ClientFormModal client={form.client} accented onSave={save} onClose={() => setForm(null)} /> : null}

      {toDelete ? (
        <ConfirmActionModal
          title="Supprimer le client"
          message={`Supprimer ${deletionName(toDelete)} ?`}
          details="La suppression peut etre refusee si des documents sont lies a ce client. Dans ce cas, conservez le client pour garder l'historique."
          confirmLabel="Supprimer"
          variant="danger"
          loading={deleting}
          onConfirm={() => void confirmDelete()}
          onClose={() => setToDelete(null)}
        />
      ) : null}
    </div>
  );
}
