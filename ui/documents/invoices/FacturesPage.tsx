import { useCallback, useDeferredValue, useMemo, useRef, useState } from 'react';
import { BookOpen, Plus, Receipt } from 'lucide-react';
import { dbCreerAvoir, dbDeleteFacture, displayNumber, formatEuro, type Facture } from '../../core';
import { useAppStore } from '../../frame/store';
import {
  genererFacturePDFBlob,
  PdfPreviewModal,
  PROFIL_REQUIS,
  telechargerFactureDepuisPage,
  telechargerFacturePDFAvecXML,
  visualiserFacturePDF,
  withClient,
  type PdfPreviewRequest,
} from '../../output';
import { emailAmount, emailClientName, factureEmailBody, EmailLogNotice, SendEmailModal, useEmailLog } from '../../output/email';
import { FactureForm } from '../invoicing/FactureForm';
import { downloadCsv } from '../quotes/csv';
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
  secondaryButton,
  secondaryColumn,
  StatusFilters,
  TotalsBar,
  useSelectAll,
  useSelection,
  type ListColumn,
  type SortState,
} from '../../kit';
import { acceptQuoteOfIssued, annulerPaiement, dupliquerFacture, marquerEnvoyee, marquerPayee, telechargerFacturXPDF } from './actions';
import { CorrectionGuideModal } from './CorrectionGuideModal';
import { ChorusProModal } from './chorus/ChorusProModal';
import { FactureDetailModal } from './FactureDetailModal';
import { FactureRow, type FactureHandlers } from './FactureRow';
import { PaiementModal } from './PaiementModal';
import {
  canMarkSent,
  DELETE_REFUSAL,
  derive,
  FACTURE_STATUT_LABELS,
  factureExportRows,
  facturesCsv,
  isAvoir,
  lookupsOf,
  rowActions,
  statusCounts,
  totals,
  type InvoiceRoute,
  type StatusFilter,
} from './rules';
import { useLastingMemo } from '../../kit/lastingMemo';
import { factureRows, listedRows, sortFactureRows, type FactureListRow, type FactureSortKey as SortKey } from './listRows';

const COLUMNS: ListColumn<SortKey>[] = [
  { key: 'numero', label: 'Numéro' },
  { key: 'client', label: 'Client' },
  { key: 'chantier', label: 'Chantier', className: secondaryColumn },
  { key: 'titre', label: 'Objet' },
  { key: 'type', label: 'Type', className: secondaryColumn },
  { key: 'source', label: 'Source', className: secondaryColumn },
  { key: 'date_emission', label: 'Emission' },
  { key: 'date_echeance', label: 'Echeance' },
  { key: 'sous_total_ht', label: 'HT', className: 'text-right' },
  { key: 'total_tva', label: 'TVA', className: `text-right ${secondaryColumn}` },
  { key: 'total_ttc', label: 'TTC', className: 'text-right' },
  { key: 'statut', label: 'Statut' },
];

const rowKey = (r: FactureListRow) => r.id;

type Confirm = { kind: 'delete' | 'avoir' | 'cancelPayment'; facture: Facture };

export function FacturesPage({ route }: { route: InvoiceRoute }) {
  const factures = useAppStore((s) => s.factures);
  const devis = useAppStore((s) => s.devis);
  const updateDevis = useAppStore((s) => s.updateDevis);
  const clients = useAppStore((s) => s.clients);
  const chantiers = useAppStore((s) => s.chantiers);
  const profil = useAppStore((s) => s.profil);
  const addFacture = useAppStore((s) => s.addFacture);
  const updateFacture = useAppStore((s) => s.updateFacture);
  const removeFacture = useAppStore((s) => s.removeFacture);

  const [filter, setFilter] = useState<StatusFilter>('toutes');
  const [search, setSearch] = useState('');
  const [sort, setSort] = useState<SortState<SortKey>>(INITIAL_SORT);
  const { ticked, onTick, untick, toggleAll } = useSelection();
  const [detailId, setDetailId] = useState<string | null>(null);
  const [form, setForm] = useState<{ facture: Facture | null } | null>(null);
  const [confirm, setConfirm] = useState<Confirm | null>(null);
  const [confirming, setConfirming] = useState(false);
  const [paying, setPaying] = useState<Facture | null>(null);
  const [chorus, setChorus] = useState<Facture | null>(null);
  const [emailing, setEmailing] = useState<Facture | null>(null);
  const [emailRefresh, setEmailRefresh] = useState(0);
  const [preview, setPreview] = useState<PdfPreviewRequest | null>(null);
  const [guide, setGuide] = useState(false);
  const [producing, setProducing] = useState<string | null>(null);
  const producingRef = useRef(false);

  const lookups = useLastingMemo('factures:lookups', () => lookupsOf(clients, devis, chantiers, factures), [clients, devis, chantiers, factures]);
  const counts = useMemo(() => statusCounts(factures), [factures]);
  // Derived once per change of the store and sorted once per sort; a keystroke only filters.
  const allRows = useLastingMemo(`factures:rows:${route}`, () => factureRows(factures, route, lookups), [factures, lookups]);
  const sorted = useLastingMemo(`factures:sorted:${route}`, () => sortFactureRows(allRows, sort), [allRows, sort]);
  // The field answers at once; the table follows as soon as it can.
  const query = useDeferredValue(search);
  const rows = useMemo(() => listedRows(sorted, route, filter, query), [sorted, route, filter, query]);
  const listed = useMemo(() => rows.map((r) => r.facture), [rows]);
  const sums = useMemo(() => totals(listed), [listed]);
  const listedIds = useMemo(() => rows.map((r) => r.id), [rows]);
  const selectAll = useSelectAll(listedIds, ticked, toggleAll);
  // The sent marks of every invoice, read again only when the store's invoices change.
  const storeIds = useMemo(() => factures.map((f) => f.id), [factures]);
  const { log: emailLog, error: emailLogError } = useEmailLog(storeIds, emailRefresh);

  const detail = detailId ? factures.find((f) => f.id === detailId) : undefined;

  // One PDF or XML production at a time; a second request meanwhile does nothing.
  const produce = useCallback(async (f: Facture, work: () => Promise<unknown>) => {
    if (producingRef.current) return;
    producingRef.current = true;
    setProducing(f.id);
    try {
      await work();
    } finally {
      producingRef.current = false;
      setProducing(null);
    }
  }, []);

  const handlers: FactureHandlers = useMemo(
    () => ({
      onAvoir: (f) => setConfirm({ kind: 'avoir', facture: f }),
      onPreview: async (f) => {
        const request = await visualiserFacturePDF(f, clients, profil);
        if (request) setPreview(request);
      },
      onDownload: (f) => void produce(f, () => telechargerFactureDepuisPage(f, clients, profil)),
      onEmail: (f) => setEmailing(f),
      onDuplicate: async (f) => {
        try {
          addFacture(await dupliquerFacture(f));
        } catch (e) {
          window.alert(`Erreur duplication : ${errorText(e)}`);
        }
      },
      onPdfXml: (f) => {
        if (!profil) return window.alert(PROFIL_REQUIS);
        if (!profil.siret) return window.alert('Le SIRET est requis pour generer l\'export XML EN 16931. Renseignez-le dans les Parametres.');
        void produce(f, async () => {
          try {
            const doc = withClient(f, clients);
            const pdf = await genererFacturePDFBlob(doc, profil);
            await telechargerFacturePDFAvecXML(pdf, doc, profil);
          } catch (e) {
            window.alert(`Erreur export XML : ${errorText(e)}`);
          }
        });
      },
      onFacturXPdf: (f) => {
        if (!profil) return window.alert(PROFIL_REQUIS);
        if (!profil.siret) return window.alert('Le SIRET est requis pour generer l\'export XML EN 16931. Renseignez-le dans les Parametres.');
        void produce(f, async () => {
          try {
            await telechargerFacturXPDF(withClient(f, clients), profil);
          } catch (e) {
            window.alert(`Erreur export XML : ${errorText(e)}`);
          }
        });
      },
      onChorus: (f) => {
        if (rowActions(f).chorus) setChorus(f);
      },
      onEdit: (f) => setForm({ facture: f }),
      onPay: (f) => {
        if (rowActions(f).pay) setPaying(f);
      },
      onCancelPayment: (f) => {
        if (rowActions(f).cancelPayment) setConfirm({ kind: 'cancelPayment', facture: f });
      },
      onDelete: (f) => {
        if (f.statut !== 'brouillon') window.alert(DELETE_REFUSAL);
        else setConfirm({ kind: 'delete', facture: f });
      },
    }),
    [clients, profil, produce, addFacture],
  );

  const runConfirm = async () => {
    if (!confirm) return;
    const f = confirm.facture;
    setConfirming(true);
    try {
      if (confirm.kind === 'delete') {
        await dbDeleteFacture(f.id);
        removeFacture(f.id);
        if (detailId === f.id) setDetailId(null);
        untick(f.id);
      } else if (confirm.kind === 'avoir') {
        const result = await dbCreerAvoir(f);
        updateFacture(result.facture);
        addFacture(result.avoir);
        setDetailId(result.facture.id);
      } else {
        updateFacture(await annulerPaiement(f));
      }
      setConfirm(null);
    } catch (e) {
      window.alert(`Erreur : ${errorText(e)}`);
    } finally {
      setConfirming(false);
    }
  };

  const exportCsv = () => {
    const { rows: exported, fileName } = factureExportRows(factures, ticked, listed);
    downloadCsv(facturesCsv(exported, lookups.clients), fileName);
  };

  const onSaved = async (saved: Facture) => {
    const before = factures.find((f) => f.id === saved.id);
    if (before) updateFacture(saved);
    else addFacture(saved);
    const accepted = await acceptQuoteOfIssued(before, saved, devis);
    if (accepted) updateDevis(accepted);
  };

  const emailClient = emailing ? lookups.clients.get(emailing.client_id) : undefined;

  return (
    <div className="space-y-4 p-6">
      <EmailLogNotice error={emailLogError} />
      <ListTitleBar icon={<Receipt size={22} className="text-primary-600" />} title={route === 'avoirs' ? 'Avoirs' : 'Factures'}>
        <TotalsBar
          totals={[
            { label: 'Total', value: formatEuro(sums.total) },
            { label: 'Encaissé', value: formatEuro(sums.encaisse), className: 'text-green-700 dark:text-green-400' },
            { label: 'À encaisser', value: formatEuro(sums.aEncaisser), className: 'text-amber-700 dark:text-amber-300' },
          ]}
        />
        <div className="flex gap-2">
          <button type="button" className={secondaryButton} onClick={() => setGuide(true)}>
            <BookOpen size={16} /> Corriger une facture
          </button>
          <ExportButton selected={ticked.size} onExport={exportCsv} />
          {route === 'factures' ? (
            <button type="button" className={primaryButton} onClick={() => setForm({ facture: null })}>
              <Plus size={16} /> Nouvelle facture
            </button>
          ) : null}
        </div>
      </ListTitleBar>

      {route === 'factures' ? (
        <StatusFilters
          options={counts.map(({ filter: f, count }) => ({ filter: f, count, label: f === 'toutes' ? 'Toutes' : FACTURE_STATUT_LABELS[f] }))}
          value={filter}
          onChange={setFilter}
        />
      ) : null}

      <ListSearch value={search} onChange={setSearch} placeholder="Rechercher..." />

      {rows.length === 0 ? (
        <EmptyList title="Aucune facture" hint="Créez une facture ou convertissez un devis" />
      ) : (
        <ListTable
          columns={COLUMNS}
          sort={sort}
          onSort={setSort}
          rows={rows}
          rowKey={rowKey}
          selectAll={selectAll}
          renderRow={(r: FactureListRow, place) => (
            <FactureRow
              index={place.index}
              measure={place.measure}
              facture={r.facture}
              derived={r.derived}
              sentTo={emailLog.get(r.id)?.toEmail ?? null}
              ticked={ticked.has(r.id)}
              producing={producing}
              onTick={onTick}
              onOpen={setDetailId}
              {...handlers}
            />
          )}
        />
      )}

      {detail ? <FactureDetailModal facture={detail} derived={derive(detail, lookups)} producing={producing} onClose={() => setDetailId(null)} {...handlers} /> : null}

      {form ? <FactureForm facture={form.facture} onClose={() => setForm(null)} onSaved={onSaved} /> : null}

      {chorus ? (
        <ChorusProModal facture={chorus} profil={profil} clients={clients} onSaved={updateFacture} onClose={() => setChorus(null)} />
      ) : null}

      {paying ? (
        <PaiementModal
          facture={paying}
          onClose={() => setPaying(null)}
          onConfirm={async (date, mode) => {
            updateFacture(await marquerPayee(paying, date, mode));
            setPaying(null);
          }}
        />
      ) : null}

      {confirm?.kind === 'delete' ? (
        <ConfirmActionModal
          title="Supprimer le brouillon"
          message={`Supprimer la facture ${displayNumber(confirm.facture.numero)} ?`}
          details="Cette action concerne uniquement un brouillon jamais emis. Une facture emise ne doit pas etre supprimee."
          confirmLabel="Supprimer"
          variant="danger"
          loading={confirming}
          onConfirm={() => void runConfirm()}
          onClose={() => setConfirm(null)}
        />
      ) : confirm?.kind === 'avoir' ? (
        <ConfirmActionModal
          title="Creer un avoir"
          message={`Creer un avoir pour annuler la facture ${confirm.facture.numero} ?`}
          details="L'avoir sera cree en negatif et la facture d'origine sera marquee annulee. Cette action conserve la trace comptable."
          confirmLabel="Creer l'avoir"
          variant="warning"
          loading={confirming}
          onConfirm={() => void runConfirm()}
          onClose={() => setConfirm(null)}
        />
      ) : confirm?.kind === 'cancelPayment' ? (
        <ConfirmActionModal
          title="Annuler le paiement"
          message={`Retirer le statut paye de la facture ${confirm.facture.numero} ?`}
          details="La facture repassera au statut emise. Le document comptable ne sera pas modifie."
          confirmLabel="Annuler le paiement"
          variant="warning"
          loading={confirming}
          onConfirm={() => void runConfirm()}
          onClose={() => setConfirm(null)}
        />
      ) : null}

      {emailing ? (
        <SendEmailModal
          type={isAvoir(emailing) ? 'avoir' : 'facture'}
          numero={emailing.numero}
          documentId={emailing.id}
          senderName={profil?.nom ?? ''}
          defaultTo={emailClient?.email ?? ''}
          defaultBody={factureEmailBody({
            clientName: emailClientName(emailClient).trim(),
            numero: emailing.numero,
            senderName: profil?.nom ?? '',
            amount: emailAmount(emailing.total_ttc),
            avoir: isAvoir(emailing),
          })}
          generatePdf={() => (profil ? genererFacturePDFBlob(withClient(emailing, clients), profil) : Promise.reject(new Error('Profil manquant')))}
          onSuccess={async () => {
            setEmailRefresh((n) => n + 1);
            try {
              if (canMarkSent(emailing)) updateFacture(await marquerEnvoyee(emailing));
            } catch (e) {
              window.alert(`Erreur : ${errorText(e)}`);
            }
            setEmailing(null);
          }}
          onClose={() => setEmailing(null)}
        />
      ) : null}

      {guide ? <CorrectionGuideModal onClose={() => setGuide(false)} /> : null}

      {preview ? <PdfPreviewModal blob={preview.blob} title={preview.title} fileName={preview.fileName} onClose={() => setPreview(null)} /> : null}
    </div>
  );
}

export const FacturesRoute = () => <FacturesPage route="factures" />;
export const AvoirsRoute = () => <FacturesPage route="avoirs" />;
