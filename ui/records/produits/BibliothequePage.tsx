import { useMemo, useState } from 'react';
import { BookOpen, FileUp, Pencil, Plus, Trash2 } from 'lucide-react';
import { dbDeleteProduit, formatEuro, num, type Produit } from '../../core';
import { useAppStore } from '../../frame/store';
import { ConfirmActionModal, ListSearch, ListTitleBar, primaryButton, secondaryButton } from '../../kit';
import { SpacerRow, useVirtualRows } from '../achats/virtualRows';
import { ImportCsvModal } from './ImportCsvModal';
import { ProduitDetailModal } from './ProduitDetailModal';
import { ProduitFormModal } from './ProduitFormModal';
import { ALL, categoryCounts, documentsCount, failureText, libraryEntries, plural, prixTtc } from './rules';
import { TemplatesTab, useDevisTemplates } from './TemplatesTab';

type Tab = 'prestations' | 'modeles';
const COLUMNS = ['Réf.', 'Libellé', 'Description', 'Unité', 'Prix HT', 'TVA', 'Prix TTC', ''];
const shorten = (text: string, max = 60) => (text.length > max ? `${text.slice(0, max - 1)}…` : text);

export default function BibliothequePage() {
  const produits = useAppStore((s) => s.produits);
  const removeProduit = useAppStore((s) => s.removeProduit);
  const templates = useDevisTemplates();

  const [tab, setTab] = useState<Tab>('prestations');
  const [term, setTerm] = useState('');
  const [category, setCategory] = useState(ALL);
  const [form, setForm] = useState<{ produit: Produit | null } | null>(null);
  const [detailId, setDetailId] = useState<string | null>(null);
  const [importing, setImporting] = useState(false);
  const [deleting, setDeleting] = useState<Produit | null>(null);
  const [deleteBusy, setDeleteBusy] = useState(false);
  const [message, setMessage] = useState<string | null>(null);

  const categories = useMemo(() => categoryCounts(produits), [produits]);
  const entries = useMemo(() => libraryEntries(produits, term, category), [produits, term, category]);
  const virtual = useVirtualRows(entries.length, 45);
  const detail = detailId ? (produits.find((p) => p.id === detailId) ?? null) : null;

  const confirmDelete = async () => {
    if (!deleting) return;
    setDeleteBusy(true);
    try {
      await dbDeleteProduit(deleting.id);
      removeProduit(deleting.id);
      if (detailId === deleting.id) setDetailId(null);
      setMessage(null);
    } catch (e) {
      setMessage(failureText(e));
    } finally {
      setDeleteBusy(false);
      setDeleting(null);
    }
  };

  const tabButton = (t: Tab, label: string) => (
    <button
      type="button"
      role="tab"
      aria-selected={tab === t}
      className={`border-b-2 px-4 py-2 text-sm font-medium ${tab === t ? 'border-primary-600 text-primary-700 dark:text-primary-300' : 'border-transparent text-muted hover:text-ink'}`}
      onClick={() => setTab(t)}
    >
      {label}
    </button>
  );

  return (
    <div className="space-y-4">
      <ListTitleBar
        icon={<BookOpen size={22} className="text-primary-600" />}
        title={
          <span>
            Bibliothèque
            <span className="ml-3 text-sm font-normal text-muted">{`${plural(produits.length, 'prestation')} et ${documentsCount(templates.length)}`}</span>
          </span>
        }
      >
        {tab === 'prestations' ? (
          <div className="flex gap-2">
            <button type="button" className={secondaryButton} title="Importer depuis un fichier CSV" onClick={() => setImporting(true)}>
              <FileUp size={16} /> Importer CSV
            </button>
            <button type="button" className={primaryButton} onClick={() => setForm({ produit: null })}>
              <Plus size={16} /> Nouvelle prestation
            </button>
          </div>
        ) : null}
      </ListTitleBar>

      <div role="tablist" className="flex gap-1 border-b border-line">
        {tabButton('prestations', 'Prestations')}
        {tabButton('modeles', 'Documents préfaits')}
      </div>

      <ListSearch value={term} onChange={setTerm} placeholder="Rechercher..." />

      {message ? (
        <p role="alert" className="rounded-lg border border-red-200 bg-red-50 p-3 text-sm text-red-800">
          {message}
        </p>
      ) : null}

      {tab === 'modeles' ? (
        <TemplatesTab templates={templates} term={term} />
      ) : (
        <>
          {produits.length > 0 ? (
            <div className="flex flex-wrap gap-1.5" role="group" aria-label="Filtrer par catégorie">
              {[[ALL, produits.length] as [string, number], ...categories].map(([c, n]) => (
                <button
                  key={c}
                  type="button"
                  aria-pressed={category === c}
                  className={`rounded-full px-3 py-1 text-sm font-medium ${category === c ? 'bg-primary-600 text-white' : 'bg-surface text-muted hover:text-ink'}`}
                  onClick={() => setCategory(c)}
                >
                  {`${c} (${n})`}
                </button>
              ))}
            </div>
          ) : null}

          {produits.length === 0 ? (
            <div className="rounded-xl border border-line bg-surface p-10 text-center">
              <p className="font-medium text-ink">Bibliothèque vide</p>
              <p className="mb-4 text-sm text-muted">Ajoutez vos prestations et tarifs habituels pour les réutiliser en un clic dans vos devis et factures.</p>
              <button type="button" className={primaryButton} onClick={() => setForm({ produit: null })}>
                <Plus size={16} /> Créer ma première prestation
              </button>
            </div>
          ) : entries.length === 0 ? (
            <div className="rounded-xl border border-line bg-surface p-10 text-center text-sm text-muted">Aucun résultat pour cette recherche</div>
          ) : (
            <div ref={virtual.scrollRef} className="max-h-[70vh] overflow-auto rounded-xl border border-line bg-surface" data-testid="produits-scroll">
              <table className="w-full text-sm">
                <thead className="sticky top-0 z-10 border-b border-line bg-surface text-left text-xs font-semibold text-muted">
                  <tr>
                    {COLUMNS.map((c, i) => (
                      <th key={i} className={`px-3 py-2 ${i >= 4 && i <= 6 ? 'text-right' : ''}`}>
                        {c === '' ? <span className="sr-only">Actions</span> : c}
                      </th>
                    ))}
                  </tr>
                </thead>
                <tbody>
                  <SpacerRow height={virtual.top} columns={COLUMNS.length} />
                  {virtual.items.map((item) => {
                    const e = entries[item.index]!;
                    if (e.kind === 'group') {
                      return (
                        <tr key={`g:${e.label}`} data-index={item.index} ref={virtual.measure} className="bg-app">
                          <th colSpan={COLUMNS.length} scope="colgroup" className="px-3 py-2 text-left text-xs font-semibold uppercase text-muted">
                            {`${e.label} (${e.count})`}
                          </th>
                        </tr>
                      );
                    }
                    const p = e.produit;
                    return (
                      <tr
                        key={p.id}
                        data-index={item.index}
                        ref={virtual.measure}
                        className="group cursor-pointer border-b border-line hover:bg-app"
                        onClick={() => setDetailId(p.id)}
                      >
                        <td className="px-3 py-2 text-muted">{p.reference || '—'}</td>
                        <td className="px-3 py-2 font-medium text-ink">{p.nom}</td>
                        <td className="px-3 py-2 text-muted">{p.description ? shorten(p.description) : '—'}</td>
                        <td className="px-3 py-2">{p.unite}</td>
                        <td className="whitespace-nowrap px-3 py-2 text-right">{formatEuro(num(p.prix_ht))}</td>
                        <td className="px-3 py-2 text-right">{`${num(p.taux_tva)}%`}</td>
                        <td className="whitespace-nowrap px-3 py-2 text-right">{formatEuro(prixTtc(p))}</td>
                        <td className="whitespace-nowrap px-3 py-2 text-right">
                          <span className="invisible inline-flex gap-1 group-focus-within:visible group-hover:visible">
                            <button
                              type="button"
                              aria-label={`Modifier ${p.nom}`}
                              className="rounded p-1 text-muted hover:text-ink"
                              onClick={(ev) => {
                                ev.stopPropagation();
                                setForm({ produit: p });
                              }}
                            >
                              <Pencil size={15} />
                            </button>
                            <button
                              type="button"
                              aria-label={`Supprimer ${p.nom}`}
                              className="rounded p-1 text-muted hover:text-red-600"
                              onClick={(ev) => {
                                ev.stopPropagation();
                                setDeleting(p);
                              }}
                            >
                              <Trash2 size={15} />
                            </button>
                          </span>
                        </td>
                      </tr>
                    );
                  })}
                  <SpacerRow height={virtual.bottom} columns={COLUMNS.length} />
                </tbody>
              </table>
            </div>
          )}
        </>
      )}

      {detail && !form && !importing ? (
        <ProduitDetailModal produit={detail} onClose={() => setDetailId(null)} onEdit={() => setForm({ produit: detail })} onDelete={() => setDeleting(detail)} />
      ) : null}
      {form ? <ProduitFormModal produit={form.produit} onClose={() => setForm(null)} onSaved={() => setForm(null)} /> : null}
      {importing ? <ImportCsvModal onClose={() => setImporting(false)} /> : null}
      {deleting ? (
        <ConfirmActionModal
          variant="danger"
          title="Supprimer la prestation"
          message={`Supprimer "${deleting.nom}" de la bibliotheque ?`}
          details="Cette action retire uniquement l'element de bibliotheque. Les devis ou factures deja crees ne sont pas modifies."
          confirmLabel="Supprimer"
          loading={deleteBusy}
          onConfirm={() => void confirmDelete()}
          onClose={() => !deleteBusy && setDeleting(null)}
        />
      ) : null}
    </div>
  );
}
