import { useMemo, useRef, useState } from 'react';
import { DocumentTabs, type DocumentTab } from '../shared/DocumentTabs';
import { FileText, Plus, ShieldCheck, Trash2 } from 'lucide-react';
import {
  appendReducedVatMention,
  dbCreateClient,
  displayNumber,
  formatDate,
  formatEuro,
  reducedVatCompliance,
  totalsIncludingOptions,
  type Acompte,
  type Facture,
  type FactureStatut,
} from '../../core';
import { useAppStore } from '../../frame/store';
import { DecimalInput, LignesEditor, TotalsRow } from '../lines';
import { errorText } from '../../kit';
import { CasTvaFields, ClientFormModal } from '../shared';
import { defaultCasTva, withCasTva, type Client as ClientRecordOfStore } from '../../core';
import { ModalFrame } from '../../kit/ModalFrame';
import { fieldBox, fieldInput, fieldLabel, primaryButton, secondaryButton } from '../../kit/styles';
import { clientName } from '../quotes/derived';
import { localDay } from '../quotes/formRules';
import {
  factureFigures,
  initialFactureValues,
  MODES_PAIEMENT,
  newFactureAcompte,
  reviewFacture,
  saveFacture,
  saveRefusal,
  shownIssueDate,
  withAcomptePercentage,
  type FactureFormValues,
} from './factureFormRules';
import type { DevisSource } from './quoteInvoicing';
import { clampRetenueRate } from './retenue';

export interface FactureFormProps {
  facture?: Facture | null;
  /** The quote being invoiced, its lines and invoice kind already prepared. */
  fromDevis?: DevisSource | null;
  onClose(): void;
  /** Called with the invoice the backend returned; a failure it raises is shown in the form. */
  onSaved(f: Facture): void | Promise<void>;
}


export function FactureForm({ facture, fromDevis, onClose, onSaved }: FactureFormProps) {
  const clients = useAppStore((s) => s.clients);
  const chantiers = useAppStore((s) => s.chantiers);
  const profil = useAppStore((s) => s.profil);
  const produits = useAppStore((s) => s.produits);
  const addClient = useAppStore((s) => s.addClient);

  const [today] = useState(() => localDay(new Date()));
  const [values, setValues] = useState<FactureFormValues>(() => initialFactureValues(facture, fromDevis, profil, today));
  const [tab, setTab] = useState<DocumentTab>('prestations');
  const [clientModal, setClientModal] = useState(false);
  const [saving, setSaving] = useState(false);
  // One id per form and the invoice it created: a second click or a retry after
  // a failure further on saves that invoice again instead of issuing another.
  const [formId] = useState(() => crypto.randomUUID());
  const created = useRef<Facture | null>(null);
  const busy = useRef(false);
  const set = (patch: Partial<FactureFormValues>) => setValues((v) => ({ ...v, ...patch }));
  // Another client brings its own VAT case, and the lines follow it.
  const chooseClient = (id: string, patch: Partial<FactureFormValues> = {}, known?: ClientRecordOfStore) => {
    const chosen = known ?? clients.find((c) => c.id === id) ?? null;
    setValues((v) => ({ ...v, ...patch, clientId: id, ...withCasTva(v.lignes, defaultCasTva(chosen, profil)) }));
  };

  const issueDate = shownIssueDate(facture, today);
  const client = clients.find((c) => c.id === values.clientId) ?? null;
  const chantier = chantiers.find((c) => c.id === values.chantierId) ?? null;
  const figures = useMemo(() => factureFigures(values), [values]);
  const withOptionsHt = useMemo(() => totalsIncludingOptions(values.lignes).sous_total_ht, [values.lignes]);
  const review = useMemo(
    () => reviewFacture(values, { client, profil, issueDate, source: fromDevis }),
    [values, client, profil, issueDate, fromDevis],
  );
  const clientChantiers = values.clientId === '' ? chantiers : chantiers.filter((c) => c.client_id === values.clientId);
  const isNew = !facture;
  const isDraft = facture?.statut === 'brouillon';
  const rate = clampRetenueRate(values.retenueTaux);

  const save = async (statut: FactureStatut | undefined) => {
    const refusal = saveRefusal(values, { statut, blocking: review.blocking });
    if (refusal) {
      window.alert(refusal);
      return;
    }
    if (busy.current) return;
    busy.current = true;
    setSaving(true);
    try {
      const saved = await saveFacture(values, {
        id: formId,
        existing: facture ?? created.current,
        source: fromDevis,
        statut,
        shownIssueDate: issueDate,
        today: localDay(new Date()),
        blocking: review.blocking,
      });
      created.current = saved;
      await onSaved(saved);
      onClose();
    } catch (error) {
      window.alert(`Erreur : ${errorText(error)}`);
    } finally {
      busy.current = false;
      setSaving(false);
    }
  };

  // The main button saves a draft as issued, and otherwise keeps the invoice's own status.
  const mainSave = () => void save(isDraft ? 'emise' : undefined);

  const retenueRows =
    figures.retenue > 0 ? <TotalsRow label={`Retenue ${rate}%`} value={`-${formatEuro(figures.retenue)}`} className="text-amber-700" /> : null;
  const netRow = figures.retenue > 0 ? <TotalsRow label="Net a payer" value={formatEuro(figures.net)} strong /> : null;
  const panelClass =
    review.blocking.length > 0
      ? 'border-red-200 bg-red-50 text-red-800'
      : review.alerts.length > 0
        ? 'border-amber-200 bg-amber-50 text-amber-800'
        : 'border-green-200 bg-green-50 text-green-800';

  return (
    <ModalFrame
      title={facture ? 'Modifier la facture' : fromDevis ? `Convertir le devis ${fromDevis.numero} en facture` : 'Nouvelle facture'}
      icon={<FileText size={20} className="text-primary-600" />}
      zIndex={50}
      widthClass="max-w-7xl"
      locked={saving}
      onClose={onClose}
    >
      <div className="flex-1 overflow-y-auto px-5 py-4">
        {fromDevis ? (
          <p className="mb-4 rounded-lg border border-primary-200 bg-primary-50 p-3 text-sm text-primary-800">
            Les lignes et conditions du devis <strong>{fromDevis.numero}</strong> ont ete reprises. Verifiez et ajustez si necessaire avant de creer la facture.
          </p>
        ) : null}
        <div className="grid gap-4 lg:grid-cols-[1fr_300px]">
          <div className="min-w-0 space-y-4">
            <section className="rounded-lg border border-line p-4">
              <div className="mb-3 flex items-start justify-between gap-2">
                <div>
                  <h3 className="text-sm font-semibold text-ink">Informations facture</h3>
                  <p className="text-xs text-muted">Client, dates, paiement et rattachement chantier.</p>
                </div>
                {fromDevis ? <span className="rounded-full bg-primary-50 px-2 py-0.5 text-xs font-semibold text-primary-700">Depuis devis</span> : null}
              </div>
              <div className="grid gap-3 md:grid-cols-2">
                <div>
                  <div className="flex items-center justify-between">
                    <label htmlFor="facture-client" className={fieldLabel}>
                      Client *
                    </label>
                    <button type="button" className="text-xs font-medium text-primary-600 hover:underline" onClick={() => setClientModal((o) => !o)}>
                      Creer ici
                    </button>
                  </div>
                  <select id="facture-client" className={fieldInput} value={values.clientId} onChange={(e) => chooseClient(e.target.value)}>
                    <option value="">Selectionner...</option>
                    {clients.map((c) => (
                      <option key={c.id} value={c.id}>
                        {c.entreprise || `${c.prenom ?? ''} ${c.nom}`.trim()}
                      </option>
                    ))}
                  </select>
                </div>
                <div>
                  <label htmlFor="facture-titre" className={fieldLabel}>
                    Objet *
                  </label>
                  <input id="facture-titre" className={fieldInput} placeholder="Travaux de renovation..." value={values.titre} onChange={(e) => set({ titre: e.target.value })} />
                </div>
                <div>
                  <label htmlFor="facture-emission" className={fieldLabel}>
                    Date emission
                  </label>
                  <input id="facture-emission" type="date" className={fieldInput} value={issueDate} disabled readOnly />
                  <p className="mt-1 text-xs text-muted">Date fixee automatiquement au jour d'emission.</p>
                </div>
                <div>
                  <label htmlFor="facture-echeance" className={fieldLabel}>
                    Date echeance
                  </label>
                  <input id="facture-echeance" type="date" className={fieldInput} value={values.date_echeance} onChange={(e) => set({ date_echeance: e.target.value })} />
                </div>
                <div>
                  <label htmlFor="facture-mode" className={fieldLabel}>
                    Mode de paiement
                  </label>
                  <select id="facture-mode" className={fieldInput} value={values.mode_paiement} onChange={(e) => set({ mode_paiement: e.target.value })}>
                    {(MODES_PAIEMENT as readonly string[]).includes(values.mode_paiement) ? null : (
                      <option value={values.mode_paiement}>{values.mode_paiement}</option>
                    )}
                    {MODES_PAIEMENT.map((m) => (
                      <option key={m} value={m}>
                        {m}
                      </option>
                    ))}
                  </select>
                </div>
                <CasTvaFields
                  idPrefix="facture"
                  casTva={values.casTva}
                  natureOperation={values.natureOperation}
                  franchise={profil?.franchise_tva}
                  onCasTva={(cas) => setValues((v) => ({ ...v, ...withCasTva(v.lignes, cas) }))}
                  onNatureOperation={(natureOperation) => set({ natureOperation })}
                />
                <div>
                  <label htmlFor="facture-bc" className={fieldLabel}>
                    N bon de commande client <span className="font-normal">(optionnel)</span>
                  </label>
                  <input id="facture-bc" className={fieldInput} placeholder="BC-2024-0042" value={values.bon_commande} onChange={(e) => set({ bon_commande: e.target.value })} />
                </div>
                <div className="md:col-span-2">
                  <label htmlFor="facture-chantier" className={fieldLabel}>
                    Chantier associe <span className="font-normal">(optionnel)</span>
                  </label>
                  <select id="facture-chantier" className={fieldInput} value={values.chantierId} onChange={(e) => set({ chantierId: e.target.value })}>
                    <option value="">Aucun chantier</option>
                    {clientChantiers.map((c) => (
                      <option key={c.id} value={c.id}>
                        {c.nom}
                      </option>
                    ))}
                  </select>
                </div>
              </div>
            </section>

            <DocumentTabs tab={tab} onTab={setTab} acomptes={values.acomptes.length} />

            <div className="flex flex-wrap items-center gap-2 rounded-lg bg-app p-2 text-sm">
              <label className="flex items-center gap-2 font-medium text-ink">
                <input type="checkbox" checked={values.retenueOn} onChange={(e) => set({ retenueOn: e.target.checked })} />
                Retenue de garantie
              </label>
              <DecimalInput
                aria-label="Taux de retenue"
                className={`${fieldBox} w-20`}
                min={0}
                max={5}
                disabled={!values.retenueOn}
                value={values.retenueTaux}
                onChange={(retenueTaux) => set({ retenueTaux: clampRetenueRate(retenueTaux) })}
              />
              <span>%</span>
              {figures.retenue > 0 ? <span className="font-semibold text-amber-700">{`-${formatEuro(figures.retenue)}`}</span> : null}
            </div>

            {tab === 'prestations' ? (
              <LignesEditor
                kind="facture"
                lignes={values.lignes}
                onChange={(lignes) => set({ lignes })}
                profil={profil}
                produits={produits}
                notes={values.notes}
                cgv={values.cgv}
                onNotesChange={(notes) => set({ notes })}
                totalsAfterTva={retenueRows}
                totalsAfterTtc={netRow}
              />
            ) : null}
            {tab === 'acomptes' ? (
              <AcomptesTab acomptes={values.acomptes} totalTtc={figures.total_ttc} received={figures.received} net={figures.net} onChange={(acomptes) => set({ acomptes })} />
            ) : null}
            {tab === 'conditions' ? <ConditionsTab values={values} set={set} cgvDefaut={profil?.cgv_defaut ?? null} /> : null}
          </div>

          <aside className="space-y-3">
            <div className="rounded-lg border border-line p-4" data-testid="synthese-facture">
              <h3 className="text-sm font-semibold text-ink">Synthese facture</h3>
              <p className="mb-2 text-xs text-muted">{facture ? displayNumber(facture.numero) : 'Nouvelle piece'}</p>
              <TotalsRow label="Client" value={client ? clientName(client) || '-' : '-'} />
              <TotalsRow label="Chantier" value={chantier?.nom || '-'} />
              <div className="my-2 grid grid-cols-2 gap-2 text-xs">
                <div className="rounded-md bg-app p-2">
                  <div className="text-muted"> Emission</div>
                  <div className="font-semibold text-ink">{issueDate ? formatDate(issueDate) : '-'}</div>
                </div>
                <div className="rounded-md bg-app p-2">
                  <div className="text-muted"> Echeance</div>
                  <div className="font-semibold text-ink">{values.date_echeance ? formatDate(values.date_echeance) : '-'}</div>
                </div>
              </div>
              <TotalsRow label="HT hors options" value={formatEuro(figures.sous_total_ht)} />
              {withOptionsHt > figures.sous_total_ht ? <TotalsRow label="HT avec options" value={formatEuro(withOptionsHt)} /> : null}
              <TotalsRow label="TVA" value={formatEuro(figures.total_tva)} />
              {retenueRows}
              <TotalsRow label="Acomptes recus" value={formatEuro(figures.received)} />
              <TotalsRow label="Net a payer" value={formatEuro(figures.net)} strong />
            </div>
            <div className={`rounded-lg border p-3 text-sm ${panelClass}`} data-testid="controle-facture">
              <div className="mb-1 flex items-center gap-1 font-semibold">
                <ShieldCheck size={16} /> Controle avant emission
              </div>
              {review.blocking.length === 0 && review.alerts.length === 0 ? <p className="text-xs">Aucun point bloquant detecte.</p> : null}
              <ul className="list-disc space-y-0.5 pl-5 text-xs">
                {review.blocking.map((b) => (
                  <li key={`b-${b}`} className="text-red-700">
                    {b}
                  </li>
                ))}
                {review.alerts.map((a) => (
                  <li key={`a-${a}`} className="text-amber-700">
                    {a}
                  </li>
                ))}
              </ul>
            </div>
            {fromDevis ? (
              <div className="rounded-lg border border-line p-3 text-sm">
                <div className="mb-1 font-semibold text-ink"> Source devis</div>
                <TotalsRow label="Numero" value={fromDevis.numero} />
                <TotalsRow label="Total TTC" value={formatEuro(fromDevis.total_ttc)} />
              </div>
            ) : null}
          </aside>
        </div>
      </div>

      <div className="flex justify-end gap-2 border-t border-line px-5 py-3">
        <button type="button" className={secondaryButton} disabled={saving} onClick={onClose}>
          Annuler
        </button>
        {isNew || isDraft ? (
          <button type="button" className={secondaryButton} disabled={saving} onClick={() => void save('brouillon')}>
            {saving ? '...' : 'Brouillon'}
          </button>
        ) : null}
        <button type="button" className={primaryButton} disabled={saving} onClick={mainSave}>
          {saving ? 'Enregistrement...' : isDraft ? 'Valider / emettre la facture' : isNew ? 'Creer la facture' : 'Enregistrer les modifications'}
        </button>
      </div>

      {clientModal ? (
        <ClientFormModal
          title="Creer un client pour cette facture"
          onClose={() => setClientModal(false)}
          onSave={async (record) => {
            const created = await dbCreateClient(record);
            addClient(created);
            chooseClient(created.id, { chantierId: '' }, created);
            setClientModal(false);
          }}
        />
      ) : null}
    </ModalFrame>
  );
}

function AcomptesTab({
  acomptes,
  totalTtc,
  received,
  net,
  onChange,
}: {
  acomptes: Acompte[];
  totalTtc: number;
  received: number;
  net: number;
  onChange: (acomptes: Acompte[]) => void;
}) {
  const patch = (id: string, change: (a: Acompte) => Acompte) => onChange(acomptes.map((a) => (a.id === id ? change(a) : a)));
  return (
    <div className="space-y-3">
      <div className="flex items-center justify-between">
        <p className="text-sm font-medium text-ink">Acomptes sur cette facture</p>
        <button type="button" className={secondaryButton} onClick={() => onChange([...acomptes, newFactureAcompte(totalTtc)])}>
          <Plus size={16} /> Ajouter
        </button>
      </div>
      {acomptes.length === 0 ? (
        <p className="rounded-lg bg-app p-3 text-sm text-muted">Pas acompte</p>
      ) : (
        <div className="space-y-2">
          {acomptes.map((a) => (
            <div key={a.id} className="grid items-center gap-2 md:grid-cols-[1fr_110px_130px_140px_auto]">
              <input aria-label="Libellé" className={fieldInput} value={a.label} onChange={(e) => patch(a.id, (x) => ({ ...x, label: e.target.value }))} />
              <span className="flex items-center gap-1">
                <DecimalInput aria-label="Pourcentage" className={fieldInput} min={0} max={100} value={a.pourcentage} onChange={(p) => patch(a.id, (x) => withAcomptePercentage(x, p, totalTtc))} />%
              </span>
              <span className="text-right text-sm font-medium text-ink">{formatEuro(a.montant_ttc)}</span>
              <select
                aria-label="Statut"
                className={fieldInput}
                value={a.statut}
                onChange={(e) => patch(a.id, (x) => ({ ...x, statut: e.target.value === 'recu' ? 'recu' : 'en_attente' }))}
              >
                <option value="en_attente">En attente</option>
                <option value="recu">Recu</option>
              </select>
              <button type="button" aria-label="Supprimer l'acompte" className="rounded-md p-1 text-red-600 hover:bg-red-50" onClick={() => onChange(acomptes.filter((x) => x.id !== a.id))}>
                <Trash2 size={16} />
              </button>
            </div>
          ))}
        </div>
      )}
      <p className="text-sm font-medium text-ink">{`Recu : ${formatEuro(received)} - Restant : ${formatEuro(net)}`}</p>
    </div>
  );
}

function ConditionsTab({
  values,
  set,
  cgvDefaut,
}: {
  values: FactureFormValues;
  set: (patch: Partial<FactureFormValues>) => void;
  cgvDefaut: string | null;
}) {
  const vat = reducedVatCompliance(values.lignes, `${values.notes}\n${values.cgv}`);
  return (
    <div className="space-y-4">
      <div>
        <label htmlFor="facture-penalites" className={fieldLabel}>
          Penalites de retard
        </label>
        <textarea id="facture-penalites" rows={2} className={fieldInput} value={values.penalites_retard} onChange={(e) => set({ penalites_retard: e.target.value })} />
      </div>
      {vat.rates.length > 0 ? (
        <div className="flex flex-wrap items-center justify-between gap-2 rounded-lg border border-amber-200 bg-amber-50 p-3 text-sm text-amber-900">
          <div>
            <div className="font-semibold">Conformite TVA reduite</div>
            <div className="text-xs">{vat.mentionPresent ? 'Mention presente dans les notes/CGV.' : 'Mention client absente : ajoutez-la avant emission.'}</div>
          </div>
          {!vat.mentionPresent ? (
            <button type="button" className="rounded-md bg-amber-600 px-3 py-1.5 text-xs font-semibold text-white" onClick={() => set({ notes: appendReducedVatMention(values.notes) })}>
              Ajouter aux notes
            </button>
          ) : null}
        </div>
      ) : null}
      <div>
        <label htmlFor="facture-notes" className={fieldLabel}>
          Notes
        </label>
        <textarea id="facture-notes" rows={3} className={fieldInput} value={values.notes} onChange={(e) => set({ notes: e.target.value })} />
      </div>
      <div>
        <div className="flex items-center justify-between">
          <label htmlFor="facture-cgv" className={fieldLabel}>
            CGV
          </label>
          {cgvDefaut ? (
            <button type="button" className="text-xs font-medium text-primary-600 hover:underline" onClick={() => set({ cgv: cgvDefaut })}>
               CGV par defaut
            </button>
          ) : null}
        </div>
        <textarea
          id="facture-cgv"
          rows={6}
          className={`${fieldInput} font-mono`}
          placeholder="CGV en annexe du PDF..."
          value={values.cgv}
          onChange={(e) => set({ cgv: e.target.value })}
        />
      </div>
    </div>
  );
}
