import { useCallback, useDeferredValue, useMemo, useState } from 'react';
import { HardHat, Plus } from 'lucide-react';
import { dbCreateChantier, dbDeleteChantier, dbUpdateChantier, nowIso, type Chantier, type Client } from '../../core';
import { useAppStore } from '../../frame/store';
import { ConfirmActionModal, EmptyList, ListSearch, ListTitleBar, primaryButton, StatusFilters } from '../../kit';
import { CardGrid } from '../../kit/CardGrid';
import { readTauxMargeMin } from '../../documents/quotes/marginSetting';
import { ChantierCard } from './ChantierCard';
import { ChantierDetailModal } from './ChantierDetailModal';
import { ChantierForm } from './ChantierForm';
import { chantierDeletionError, chantierFields, clientLabel, filterChantiers, STATUTS, statusCounts, suivisOf, type ChantierFilter, type ChantierFormValues } from './chantierRules';

const chantierKey = (c: Chantier) => c.id;
/** Two columns from the width a laptop screen leaves beside the side bar. */
const columnsFor = (width: number) => (width >= 720 ? 2 : 1);

export default function ChantiersPage() {
  const chantiers = useAppStore((s) => s.chantiers);
  const clients = useAppStore((s) => s.clients);
  const devis = useAppStore((s) => s.devis);
  const factures = useAppStore((s) => s.factures);
  const addChantier = useAppStore((s) => s.addChantier);
  const updateChantier = useAppStore((s) => s.updateChantier);
  const removeChantier = useAppStore((s) => s.removeChantier);

  const [filter, setFilter] = useState<ChantierFilter>('tous');
  const [search, setSearch] = useState('');
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [form, setForm] = useState<{ chantier: Chantier | null } | null>(null);
  const [toDelete, setToDelete] = useState<Chantier | null>(null);
  const [deleting, setDeleting] = useState(false);
  const [tauxMargeMin] = useState(readTauxMargeMin);

  const clientsById = useMemo(() => new Map<string, Client>(clients.map((c) => [c.id, c])), [clients]);
  const counts = useMemo(() => statusCounts(chantiers), [chantiers]);
  // The field answers at once; the cards follow as soon as they can.
  const query = useDeferredValue(search);
  const listed = useMemo(() => filterChantiers(chantiers, clientsById, query, filter), [chantiers, clientsById, query, filter]);
  const suivis = useMemo(() => suivisOf(chantiers, devis, factures), [chantiers, devis, factures]);
  const enCours = counts.find((c) => c.filter === 'en_cours')?.count ?? 0;

  const selected = selectedId ? chantiers.find((c) => c.id === selectedId) : undefined;

  const onOpen = useCallback((id: string) => setSelectedId(id), []);
  const onEdit = useCallback((c: Chantier) => setForm({ chantier: c }), []);
  const onDelete = useCallback((c: Chantier) => setToDelete(c), []);

  const save = async (values: ChantierFormValues) => {
    const existing = form?.chantier;
    if (existing) {
      const record = { ...existing, ...chantierFields(values, existing), updated_at: nowIso() } as Chantier;
      // A cleared budget must leave the record, not stay behind from the stored one.
      if (record.budget_ht === undefined) delete record.budget_ht;
      await dbUpdateChantier(record);
      updateChantier(record);
    } else {
      addChantier(await dbCreateChantier(chantierFields(values)));
    }
  };

  const confirmDelete = async () => {
    if (!toDelete) return;
    setDeleting(true);
    try {
      await dbDeleteChantier(toDelete.id);
      removeChantier(toDelete.id);
      if (selectedId === toDelete.id) setSelectedId(null);
      setToDelete(null);
    } catch (error) {
      window.alert(chantierDeletionError(error));
    } finally {
      setDeleting(false);
    }
  };

  const nameOf = (c: Chantier) => (clientsById.has(c.client_id) ? clientLabel(clientsById.get(c.client_id)) : '—');

  return (
    <div className="space-y-4">
      <ListTitleBar icon={<HardHat size={22} className="text-primary-600" />} title={`${chantiers.length} chantier${chantiers.length > 1 ? 's' : ''}`}>
        <div className="flex items-center gap-3">
          <span className="text-sm text-muted">{`En cours : ${enCours}`}</span>
          <button type="button" className={primaryButton} onClick={() => setForm({ chantier: null })}>
            <Plus size={16} /> Nouveau chantier
          </button>
        </div>
      </ListTitleBar>

      <StatusFilters
        options={counts.map(({ filter: f, count }) => ({ filter: f, count, label: f === 'tous' ? 'Tous' : STATUTS[f].label }))}
        value={filter}
        onChange={setFilter}
      />

      <ListSearch value={search} onChange={setSearch} placeholder="Rechercher un chantier..." />

      {listed.length === 0 ? (
        <EmptyList title="Aucun chantier" hint='Cliquez sur "Nouveau chantier" pour commencer' />
      ) : (
        <CardGrid
          items={listed}
          itemKey={chantierKey}
          columnsFor={columnsFor}
          estimate={280}
          testId="chantiers-grid"
          renderItem={(c) => (
            <ChantierCard
              chantier={c}
              clientName={nameOf(c)}
              suivi={suivis.get(c.id)!}
              tauxMargeMin={tauxMargeMin}
              selected={c.id === selectedId}
              onOpen={onOpen}
              onEdit={onEdit}
              onDelete={onDelete}
            />
          )}
        />
      )}

      {selected && !form ? (
        <ChantierDetailModal
          chantier={selected}
          clientName={nameOf(selected)}
          suivi={suivis.get(selected.id)!}
          tauxMargeMin={tauxMargeMin}
          onEdit={() => setForm({ chantier: selected })}
          onDelete={() => setToDelete(selected)}
          onClose={() => setSelectedId(null)}
        />
      ) : null}

      {form ? <ChantierForm chantier={form.chantier} clients={clients} onSave={save} onClose={() => setForm(null)} /> : null}

      {toDelete ? (
        <ConfirmActionModal
          title="Supprimer le chantier"
          message={`Supprimer le chantier ${toDelete.nom} ?`}
          details="La suppression peut etre refusee si des devis ou factures y sont rattaches. Dans ce cas, conservez le chantier pour l'historique."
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
