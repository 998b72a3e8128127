import { useCallback, useDeferredValue, useMemo, useState } from 'react';
import { FileText, Plus } from 'lucide-react';
import { dbDeleteDevis, dbUpdateDevis, nowIso, type Devis, type DevisStatut } from '../../core';
import { useAppStore } from '../../frame/store';
import {
  ConfirmActionModal,
  EmptyList,
  errorText,
  ExportButton,
  INITIAL_SORT,
  ListSearch,
  ListTable,
  ListTitleBar,
  primaryButton,
  secondaryColumn,
  StatusFilters,
  useSelectAll,
  useSelection,
  type ListColumn,
  type SortState,
} from '../../kit';
import { changeDevisStatus, duplicateDevis } from './actions';
import { devisCsv, devisExportRows, downloadCsv } from './csv';
import { issuedInvoices, lookupsOf, statusCounts, type StatusFilter } from './derived';
import { DevisDetailModal } from './DevisDetailModal';
import { DevisForm } from './DevisForm';
import { DevisInvoicing } from '../invoicing/DevisInvoicing';
import { DevisRow } from './DevisRow';
import { readTauxMargeMin } from './marginSetting';
import { genererDevisPDFBlob, PdfPreviewModal, telechargerDevisDepuisPage, visualiserDevisPDF, type PdfPreviewRequest } from '../../output';
import { useLastingMemo } from '../../kit/lastingMemo';
import { devisListRows, devisRowData, listedDevisRows, sortDevisRows, type DevisListRow, type DevisSortKey } from './rows';
import { devisEmailBody, emailAmount, emailClientName, EmailLogNotice, SendEmailModal, useEmailLog } from '../../output/email';
import { DEVIS_STATUT_LABELS } from './statuses';

const COLUMNS: ListColumn<DevisSortKey>[] = [
  { key: 'numero', label: 'Numéro' },
  { key: 'client', label: 'Client' },
  { key: 'chantier', label: 'Chantier', className: secondaryColumn },
  { key: 'titre', label: 'Objet' },
  { key: 'date_emission', label: 'Date' },
  { key: 'date_validite', label: 'Validité', className: secondaryColumn },
  { key: 'sous_total_ht', label: 'HT', className: 'text-right' },
  { key: 'total_ttc', label: 'TTC', className: 'text-right' },
  { label: 'Marge', className: `text-right ${secondaryColumn}` },
  { label: 'Score', className: secondaryColumn },
  { label: 'Facturation' },
  { key: 'statut', label: 'Statut' },
];

const rowKey = (r: DevisListRow) => r.id;

export default function DevisPage() {
  const devis = useAppStore((s) => s.devis);
  const factures = useAppStore((s) => s.factures);
  const clients = useAppStore((s) => s.clients);
  const chantiers = useAppStore((s) => s.chantiers);
  const profil = useAppStore((s) => s.profil);
  const addDevis = useAppStore((s) => s.addDevis);
  const updateDevis = useAppStore((s) => s.updateDevis);
  const removeDevis = useAppStore((s) => s.removeDevis);

  const [filter, setFilter] = useState<StatusFilter>('tous');
  const [search, setSearch] = useState('');
  const [sort, setSort] = useState<SortState<DevisSortKey>>(INITIAL_SORT);
  const { ticked, onTick, untick, toggleAll } = useSelection();
  const [form, setForm] = useState<{ devis: Devis | null } | null>(null);
  const [detailId, setDetailId] = useState<string | null>(null);
  const [toDelete, setToDelete] = useState<Devis | null>(null);
  const [deleting, setDeleting] = useState(false);
  const [preview, setPreview] = useState<PdfPreviewRequest | null>(null);
  const [invoicingId, setInvoicingId] = useState<string | null>(null);
  const [tauxMargeMin] = useState(readTauxMargeMin);
  const [emailing, setEmailing] = useState<Devis | null>(null);
  const [emailRefresh, setEmailRefresh] = useState(0);

  const lookups = useLastingMemo('devis:lookups', () => lookupsOf(clients, chantiers), [clients, chantiers]);
  const counts = useMemo(() => statusCounts(devis), [devis]);
  // Derived once per change of the store and sorted once per sort; a keystroke only filters.
  const allRows = useLastingMemo('devis:rows', () => devisListRows(devis, lookups, factures, profil, tauxMargeMin), [devis, lookups, factures, profil, tauxMargeMin]);
  const sorted = useLastingMemo('devis:sorted', () => sortDevisRows(allRows, sort), [allRows, sort]);
  // The field answers at once; the table follows as soon as it can.
  const query = useDeferredValue(search);
  const rows = useMemo(() => listedDevisRows(sorted, filter, query), [sorted, filter, query]);
  const listedIds = useMemo(() => rows.map((r) => r.id), [rows]);
  const selectAll = useSelectAll(listedIds, ticked, toggleAll);
  // The sent marks of every quote, read again only when the store's quotes change.
  const storeIds = useMemo(() => devis.map((d) => d.id), [devis]);
  const { log: emailLog, error: emailLogError } = useEmailLog(storeIds, emailRefresh);

  const detail = detailId ? devis.find((d) => d.id === detailId) : undefined;
  const detailRow = detail ? { ...devisRowData(detail, lookups, factures, profil, tauxMargeMin), sentTo: emailLog.get(detail.id)?.toEmail ?? null } : undefined;

  const locked = useCallback((d: Devis) => issuedInvoices(d.id, factures).length > 0, [factures]);

  const onStatusChange = useCallback(
    async (d: Devis, statut: DevisStatut) => {
      try {
        const result = await changeDevisStatus(d, statut, locked(d));
        if ('refusal' in result) window.alert(result.refusal);
        else if ('devis' in result) updateDevis(result.devis);
      } catch (error) {
        window.alert(`Erreur changement de statut : ${errorText(error)}`);
      }
    },
    [locked, updateDevis],
  );

  const onDuplicate = useCallback(
    async (d: Devis) => {
      try {
        addDevis(await duplicateDevis(d));
      } catch (error) {
        window.alert(`Erreur duplication : ${errorText(error)}`);
      }
    },
    [addDevis],
  );

  // The output module shows its own failure texts, the missing profile included.
  const onPreview = useCallback(
    async (d: Devis) => {
      const request = await visualiserDevisPDF(d, clients, profil);
      if (request) setPreview(request);
    },
    [clients, profil],
  );

  const onDownload = useCallback(
    async (d: Devis) => {
      await telechargerDevisDepuisPage(d, clients, profil);
    },
    [clients, profil],
  );

  const onInvoice = useCallback((d: Devis) => {
    if (d.statut === 'brouillon' || d.statut === 'annule') window.alert("Validez d'abord le devis avant de le facturer.");
    else setInvoicingId(d.id);
  }, []);
  const invoiced = invoicingId ? devis.find((d) => d.id === invoicingId) : undefined;

  const onEmail = useCallback((d: Devis) => setEmailing(d), []);
  const onEdit = useCallback((d: Devis) => setForm({ devis: d }), []);
  const onOpen = useCallback((id: string) => setDetailId(id), []);
  const onDelete = useCallback((d: Devis) => setToDelete(d), []);

  const confirmDelete = async () => {
    if (!toDelete) return;
    setDeleting(true);
    try {
      await dbDeleteDevis(toDelete.id);
      removeDevis(toDelete.id);
      if (detailId === toDelete.id) setDetailId(null);
      untick(toDelete.id);
      setToDelete(null);
    } catch (error) {
      window.alert(`Erreur suppression devis : ${errorText(error)}`);
    } finally {
      setDeleting(false);
    }
  };

  const exportCsv = () => {
    const { rows: exported, fileName } = devisExportRows(
      devis,
      ticked,
      rows.map((r) => r.devis),
    );
    downloadCsv(devisCsv(exported, lookups.clients), fileName);
  };

  const onSaved = (saved: Devis) => {
    if (devis.some((d) => d.id === saved.id)) updateDevis(saved);
    else addDevis(saved);
  };

  return (
    <div className="space-y-4 p-6">
      <EmailLogNotice error={emailLogError} />
      <ListTitleBar icon={<FileText size={22} className="text-primary-600" />} title={`${devis.length} devis`}>
        <div className="flex gap-2">
          <ExportButton selected={ticked.size} onExport={exportCsv} />
          <button type="button" className={primaryButton} onClick={() => setForm({ devis: null })}>
            <Plus size={16} /> Nouveau devis
          </button>
        </div>
      </ListTitleBar>

      <StatusFilters
        options={counts.map(({ filter: f, count }) => ({ filter: f, count, label: f === 'tous' ? 'Tous' : DEVIS_STATUT_LABELS[f] }))}
        value={filter}
        onChange={setFilter}
      />

      <ListSearch value={search} onChange={setSearch} placeholder="Rechercher un devis..." />

      {rows.length === 0 ? (
        <EmptyList title="Aucun devis" hint='Cliquez sur "Nouveau devis" pour commencer' />
      ) : (
        <ListTable
          columns={COLUMNS}
          sort={sort}
          onSort={setSort}
          rows={rows}
          rowKey={rowKey}
          selectAll={selectAll}
          renderRow={(row: DevisListRow, place) => (
            <DevisRow
              index={place.index}
              measure={place.measure}
              row={row}
              sentTo={emailLog.get(row.id)?.toEmail ?? null}
              ticked={ticked.has(row.id)}
              tauxMargeMin={tauxMargeMin}
              onTick={onTick}
              onOpen={onOpen}
              onStatusChange={onStatusChange}
              onPreview={onPreview}
              onDownload={onDownload}
              onEmail={onEmail}
              onEdit={onEdit}
              onDuplicate={onDuplicate}
              onInvoice={onInvoice}
              onDelete={onDelete}
            />
          )}
        />
      )}

      {detail && detailRow ? (
        <DevisDetailModal
          devis={detail}
          client={lookups.clients.get(detail.client_id)}
          chantier={detailRow.chantier}
          invoicing={detailRow.invoicing}
          tauxMargeMin={tauxMargeMin}
          sentTo={detailRow.sentTo}
          onStatusChange={(s) => void onStatusChange(detail, s)}
          onInvoice={() => onInvoice(detail)}
          onPreview={() => void onPreview(detail)}
          onDownload={() => void onDownload(detail)}
          onEmail={() => onEmail(detail)}
          onEdit={() => onEdit(detail)}
          onDuplicate={() => void onDuplicate(detail)}
          onDelete={() => onDelete(detail)}
          onClose={() => setDetailId(null)}
        />
      ) : null}

      {invoiced ? <DevisInvoicing devis={invoiced} onClose={() => setInvoicingId(null)} /> : null}

      {emailing ? (
        <SendEmailModal
          type="devis"
          numero={emailing.numero}
          documentId={emailing.id}
          senderName={profil?.nom ?? ''}
          defaultTo={lookups.clients.get(emailing.client_id)?.email ?? ''}
          defaultBody={devisEmailBody({
            clientName: emailClientName(lookups.clients.get(emailing.client_id)).trim(),
            numero: emailing.numero,
            senderName: profil?.nom ?? '',
            amount: emailAmount(emailing.total_ttc),
          })}
          generatePdf={() =>
            profil
              ? genererDevisPDFBlob({ ...emailing, client: lookups.clients.get(emailing.client_id) ?? null }, profil)
              : Promise.reject(new Error('Profil manquant'))
          }
          onSuccess={async () => {
            setEmailRefresh((n) => n + 1);
            try {
              if (['brouillon', 'cree', 'envoye'].includes(emailing.statut))
                updateDevis(await dbUpdateDevis({ ...emailing, statut: 'envoye', updated_at: nowIso() }));
            } catch (error) {
              window.alert(`Erreur : ${errorText(error)}`);
            }
            setEmailing(null);
          }}
          onClose={() => setEmailing(null)}
        />
      ) : null}

      {form ? <DevisForm devis={form.devis} onClose={() => setForm(null)} onSave={onSaved} /> : null}

      {toDelete ? (
        <ConfirmActionModal
          title="Supprimer le devis"
          message={`Supprimer le devis ${toDelete.numero} ?`}
          details="Cette action supprime le devis selectionne. Les factures deja creees depuis ce devis ne sont pas supprimees."
          confirmLabel="Supprimer"
          variant="danger"
          loading={deleting}
          onConfirm={() => void confirmDelete()}
          onClose={() => setToDelete(null)}
        />
      ) : null}

      {preview ? <PdfPreviewModal blob={preview.blob} title={preview.title} fileName={preview.fileName} onClose={() => setPreview(null)} /> : null}
    </div>
  );
}

