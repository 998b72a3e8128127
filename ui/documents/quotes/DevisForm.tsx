import { useEffect, useMemo, useRef, useState } from 'react';
import { DocumentTabs, type DocumentTab } from '../shared/DocumentTabs';
import { Building2, FileText, Plus, ShieldCheck, Trash2 } from 'lucide-react';
import {
  appendReducedVatMention,
  computeDocumentTotals,
  dbCreateClient,
  formatEuro,
  reducedVatCompliance,
  type Acompte,
  type Devis,
  type Ligne,
} from '../../core';
import { useAppStore } from '../../frame/store';
import { LignesEditor } from '../lines';
import { errorText } from '../../kit';
import { CasTvaFields, ClientFormModal, ConditionsPaiementSelect } from '../shared';
import { defaultCasTva, withCasTva, type Client as ClientRecordOfStore } from '../../core';
import { ModalFrame } from '../../kit/ModalFrame';
import { fieldInput, fieldLabel, primaryButton, secondaryButton } from '../../kit/styles';
import {
  faultyFields,
  initialFormValues,
  localDay,
  newAcompte,
  reviewQuote,
  saveDevisForm,
  saveRefusal,
  scoreVerdict,
  validityDays,
  withPercentage,
  type ChantierMode,
  type DevisFormValues,
  type FaultyField,
} from './formRules';
import { readTauxMargeMin } from './marginSetting';
import { applyDevisTemplate, DEVIS_TEMPLATES_EVENT, readDevisTemplates, saveDevisTemplate } from './templates';

export interface DevisFormProps {
  devis?: Devis | null;
  onClose: () => void;
  onSave: (devis: Devis) => void;
}


const SCORE_COLOURS = {
  green: 'border-green-200 bg-green-50 text-green-800',
  amber: 'border-amber-200 bg-amber-50 text-amber-800',
  red: 'border-red-200 bg-red-50 text-red-800',
};

const faultRing = 'border-red-500 ring-2 ring-red-100';

export function DevisForm({ devis, onClose, onSave }: DevisFormProps) {
  const clients = useAppStore((s) => s.clients);
  const chantiers = useAppStore((s) => s.chantiers);
  const profil = useAppStore((s) => s.profil);
  const produits = useAppStore((s) => s.produits);
  const addClient = useAppStore((s) => s.addClient);
  const addChantier = useAppStore((s) => s.addChantier);

  const [values, setValues] = useState<DevisFormValues>(() => initialFormValues(devis, profil, localDay(new Date())));
  const [tab, setTab] = useState<DocumentTab>('prestations');
  const [templates, setTemplates] = useState(readDevisTemplates);
  const [clientModal, setClientModal] = useState(false);
  const [saving, setSaving] = useState(false);
  // One id per form and the quote it created: a second click or a retry saves that quote again.
  const [formId] = useState(() => crypto.randomUUID());
  const created = useRef<Devis | null>(null);
  const busy = useRef(false);
  // Faulty fields are marked from the first refused main-button save on, and follow the edits.
  const [checkFields, setCheckFields] = useState(false);
  const [tauxMargeMin] = useState(readTauxMargeMin);
  const termsFilled = useRef(profil != null || devis != null);

  const set = (patch: Partial<DevisFormValues>) => setValues((v) => ({ ...v, ...patch }));
  // Another client brings its own VAT case, and the lines follow it.
  const chooseClient = (id: string, known?: ClientRecordOfStore) => {
    const chosen = known ?? clients.find((c) => c.id === id) ?? null;
    setValues((v) => ({
      ...v,
      clientId: id,
      chantierId: '',
      chantierMode: v.chantierMode === 'existing' ? 'none' : v.chantierMode,
      ...withCasTva(v.lignes, defaultCasTva(chosen, profil)),
    }));
  };

  // A profile that arrives after opening fills the empty terms of a new quote, once.
  useEffect(() => {
    if (termsFilled.current || !profil) return;
    termsFilled.current = true;
    setValues((v) =>
      v.conditions_paiement === '' && v.cgv === ''
        ? { ...v, conditions_paiement: profil.conditions_paiement_defaut ?? '', cgv: profil.cgv_defaut ?? '' }
        : v,
    );
  }, [profil]);

  useEffect(() => {
    const reload = () => setTemplates(readDevisTemplates());
    window.addEventListener(DEVIS_TEMPLATES_EVENT, reload);
    return () => window.removeEventListener(DEVIS_TEMPLATES_EVENT, reload);
  }, []);

  const client = clients.find((c) => c.id === values.clientId) ?? null;
  const review = useMemo(() => reviewQuote(values, client, profil, tauxMargeMin), [values, client, profil, tauxMargeMin]);
  const totals = useMemo(() => computeDocumentTotals(values.lignes), [values.lignes]);
  const clientChantiers = values.clientId === '' ? chantiers : chantiers.filter((c) => c.client_id === values.clientId);
  const faults: FaultyField[] = checkFields ? faultyFields(values) : [];
  const isNew = !devis;
  const isDraft = isNew || devis.statut === 'brouillon';
  const scoreClass = review.score >= 85 ? 'green' : review.score >= 65 ? 'amber' : 'red';

  const save = async (draft: boolean) => {
    if (!draft) {
      if (faultyFields(values).length > 0) {
        setCheckFields(true);
        return;
      }
    }
    const refusal = saveRefusal(values, draft, review.blocking);
    if (refusal) {
      window.alert(refusal);
      return;
    }
    if (busy.current) return;
    busy.current = true;
    setSaving(true);
    try {
      const saved = await saveDevisForm(values, {
        id: formId,
        existing: devis ?? created.current,
        draft,
        client,
        onChantierCreated: addChantier,
      });
      created.current = saved;
      onSave(saved);
      onClose();
    } catch (error) {
      window.alert(`Erreur : ${errorText(error)}`);
    } finally {
      busy.current = false;
      setSaving(false);
    }
  };

  const saveTemplate = () => {
    const answer = window.prompt('Nom du modele de devis', values.titre || 'Modele de devis');
    if (answer == null || answer.trim() === '') return;
    saveDevisTemplate(answer, values);
    setTemplates(readDevisTemplates());
  };

  const loadTemplate = (id: string) => {
    const template = templates.find((t) => t.id === id);
    if (template) set(applyDevisTemplate(template, values.titre));
  };

  const setMode = (chantierMode: ChantierMode) => set({ chantierMode });

  return (
    <ModalFrame
      title={isNew ? 'Nouveau devis' : 'Modifier le devis'}
      icon={<FileText size={20} className="text-primary-600" />}
      zIndex={50}
      widthClass="max-w-6xl"
      locked={saving}
      onClose={onClose}
    >
      <div className="flex-1 space-y-4 overflow-y-auto px-5 py-4">
        <div className="grid gap-4 md:grid-cols-2">
          <div>
            <div className="flex items-center justify-between">
              <label htmlFor="devis-client" className={fieldLabel}>
                Client *
              </label>
              <button type="button" className="text-xs font-medium text-primary-600 hover:underline" onClick={() => setClientModal((o) => !o)}>
                Créer ici
              </button>
            </div>
            <select
              id="devis-client"
              className={`${fieldInput} ${faults.includes('client') ? faultRing : ''}`}
              value={values.clientId}
              onChange={(e) => chooseClient(e.target.value)}
            >
              <option value="">Selectionner un client...</option>
              {clients.map((c) => (
                <option key={c.id} value={c.id}>
                  {c.entreprise || `${c.prenom ?? ''} ${c.nom}`.trim()}
                </option>
              ))}
            </select>
          </div>
          <div>
            <label htmlFor="devis-titre" className={fieldLabel}>
              Objet *
            </label>
            <input
              id="devis-titre"
              className={`${fieldInput} ${faults.includes('titre') ? faultRing : ''}`}
              placeholder="Travaux de renovation..."
              value={values.titre}
              onChange={(e) => set({ titre: e.target.value })}
            />
          </div>
        </div>

        <div className="grid items-end gap-4 md:grid-cols-[1fr_1fr_auto]">
          <div>
            <label htmlFor="devis-emission" className={fieldLabel}>
              Date d'emission
            </label>
            <input id="devis-emission" type="date" className={fieldInput} value={values.date_emission} onChange={(e) => set({ date_emission: e.target.value })} />
          </div>
          <div>
            <label htmlFor="devis-validite" className={fieldLabel}>
              Date de validite
            </label>
            <input
              id="devis-validite"
              type="date"
              className={fieldInput}
              min={values.date_emission || localDay(new Date())}
              value={values.date_validite}
              onChange={(e) => set({ date_validite: e.target.value })}
            />
          </div>
          <span className="pb-2 text-sm font-semibold text-muted" data-testid="validite-jours">{`${validityDays(values.date_emission, values.date_validite)} j`}</span>
        </div>

        <div className="grid gap-4 md:grid-cols-2">
          <CasTvaFields
            idPrefix="devis"
            casTva={values.casTva}
            natureOperation={values.natureOperation}
            franchise={profil?.franchise_tva}
            onCasTva={(cas) => setValues((v) => ({ ...v, ...withCasTva(v.lignes, cas) }))}
            onNatureOperation={(natureOperation) => set({ natureOperation })}
          />
        </div>

        <div className="rounded-lg border border-line p-3">
          <div className="flex flex-wrap items-center justify-between gap-2">
            <div>
              <div className="flex items-center gap-1 text-sm font-semibold text-ink">
                <Building2 size={16} /> Chantier
              </div>
              <p className="text-xs text-muted">Creez le chantier maintenant ou rattachez ce devis a un chantier existant.</p>
            </div>
            <div className="flex gap-1">
              {(
                [
                  ['none', 'Aucun'],
                  ['existing', 'Chantier existant'],
                  ['new', 'Creer le chantier'],
                ] as const
              ).map(([mode, label]) => (
                <button
                  key={mode}
                  type="button"
                  aria-pressed={values.chantierMode === mode}
                  className={`rounded-md border px-2.5 py-1 text-xs font-medium ${values.chantierMode === mode ? 'border-primary-500 bg-primary-50 text-primary-700' : 'border-line text-ink'}`}
                  onClick={() => setMode(mode)}
                >
                  {label}
                </button>
              ))}
            </div>
          </div>
          {values.chantierMode === 'existing' ? (
            <select aria-label="Chantier" className={`${fieldInput} mt-3`} value={values.chantierId} onChange={(e) => set({ chantierId: e.target.value })}>
              <option value="">Selectionner un chantier...</option>
              {clientChantiers.map((c) => (
                <option key={c.id} value={c.id}>
                  {c.nom}
                </option>
              ))}
            </select>
          ) : null}
          {values.chantierMode === 'new' ? (
            <div className="mt-3 grid gap-3 md:grid-cols-3">
              <div>
                <label htmlFor="chantier-nom" className={fieldLabel}>
                  Nom du chantier
                </label>
                <input
                  id="chantier-nom"
                  className={fieldInput}
                  placeholder={values.titre || 'Nom du chantier'}
                  value={values.newChantierNom}
                  onChange={(e) => set({ newChantierNom: e.target.value })}
                />
              </div>
              <div>
                <label htmlFor="chantier-debut" className={fieldLabel}>
                  Date de debut
                </label>
                <input id="chantier-debut" type="date" className={fieldInput} value={values.newChantierDebut} onChange={(e) => set({ newChantierDebut: e.target.value })} />
              </div>
              <div>
                <label htmlFor="chantier-adresse" className={fieldLabel}>
                  Adresse du chantier
                </label>
                <input
                  id="chantier-adresse"
                  className={fieldInput}
                  placeholder={client?.adresse || 'Adresse du chantier'}
                  value={values.newChantierAdresse}
                  onChange={(e) => set({ newChantierAdresse: e.target.value })}
                />
              </div>
            </div>
          ) : null}
        </div>

        <div className="grid gap-3 md:grid-cols-[220px_1fr]">
          <div className={`rounded-lg border p-3 ${SCORE_COLOURS[scoreClass]}`} data-testid="score-devis">
            <div className="text-xs font-medium">Score qualite devis</div>
            <div className="text-2xl font-bold">{`${review.score}/100`}</div>
            <div className="text-xs font-semibold">{scoreVerdict(review.score)}</div>
          </div>
          {review.blocking.length > 0 || review.alerts.length > 0 ? (
            <div className="rounded-lg border border-line p-3 text-sm">
              <div className="mb-1 flex items-center gap-1 font-semibold text-ink">
                <ShieldCheck size={16} /> Controle avant envoi
              </div>
              {review.blocking.length > 0 ? (
                <div className="mb-2">
                  <div className="text-xs font-semibold text-red-700">Bloquant</div>
                  <ul className="list-disc pl-5 text-xs text-red-700">
                    {review.blocking.map((b) => (
                      <li key={b}>{b}</li>
                    ))}
                  </ul>
                </div>
              ) : null}
              {review.alerts.length > 0 ? (
                <div>
                  <div className="text-xs font-semibold text-amber-700">A surveiller</div>
                  <ul className="list-disc pl-5 text-xs text-amber-700">
                    {review.alerts.map((a) => (
                      <li key={a}>{a}</li>
                    ))}
                  </ul>
                </div>
              ) : null}
            </div>
          ) : null}
        </div>

        <DocumentTabs tab={tab} onTab={setTab} acomptes={values.acomptes.length} />

        {tab === 'prestations' ? (
          <div className="space-y-3">
            <div className="flex flex-wrap items-center gap-2 rounded-lg bg-app p-2">
              <span className="text-xs font-semibold text-muted">Modele</span>
              <select aria-label="Modele" className={`${fieldInput} max-w-xs`} value="" onChange={(e) => loadTemplate(e.target.value)}>
                <option value="">Charger un devis prefait...</option>
                {templates.map((t) => (
                  <option key={t.id} value={t.id}>
                    {t.nom}
                  </option>
                ))}
              </select>
              <button type="button" className={secondaryButton} onClick={saveTemplate}>
                Enregistrer comme modele
              </button>
            </div>
            <LignesEditor
              kind="devis"
              lignes={values.lignes}
              onChange={(lignes: Ligne[]) => set({ lignes })}
              profil={profil}
              produits={produits}
              notes={values.notes}
              cgv={values.cgv}
              onNotesChange={(notes) => set({ notes })}
              tauxMargeMin={tauxMargeMin}
            />
          </div>
        ) : null}

        {tab === 'acomptes' ? (
          <AcomptesTab
            acomptes={values.acomptes}
            totalTtc={totals.total_ttc}
            invalid={faults.includes('acomptes')}
            onChange={(acomptes) => set({ acomptes })}
          />
        ) : null}

        {tab === 'conditions' ? <ConditionsTab values={values} set={set} /> : null}
      </div>

      <div className="flex justify-end gap-2 border-t border-line px-5 py-3">
        <button type="button" className={secondaryButton} disabled={saving} onClick={onClose}>
          Annuler
        </button>
        {isDraft ? (
          <button type="button" className={secondaryButton} disabled={saving} onClick={() => void save(true)}>
            {saving ? '...' : 'Brouillon'}
          </button>
        ) : null}
        <button type="button" className={primaryButton} disabled={saving} onClick={() => void save(false)}>
          {saving ? 'Enregistrement...' : isNew ? 'Créer le devis' : devis.statut === 'brouillon' ? 'Valider la création' : 'Enregistrer les modifications'}
        </button>
      </div>

      {clientModal ? (
        <ClientFormModal
          title="Creer un client pour ce devis"
          onClose={() => setClientModal(false)}
          onSave={async (record) => {
            const created = await dbCreateClient(record);
            addClient(created);
            chooseClient(created.id, created);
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
  invalid,
  onChange,
}: {
  acomptes: Acompte[];
  totalTtc: number;
  invalid: boolean;
  onChange: (acomptes: Acompte[]) => void;
}) {
  const sum = acomptes.reduce((s, a) => s + (Number(a.montant_ttc) || 0), 0);
  const patch = (id: string, change: (a: Acompte) => Acompte) => onChange(acomptes.map((a) => (a.id === id ? change(a) : a)));
  return (
    <div className="space-y-3">
      <div className="flex items-center justify-between">
        <p className="text-sm text-muted">Définissez les acomptes sur ce devis</p>
        <button type="button" className={secondaryButton} onClick={() => onChange([...acomptes, newAcompte(totalTtc)])}>
          <Plus size={16} /> Ajouter un acompte
        </button>
      </div>
      {acomptes.length === 0 ? (
        <p className="rounded-lg bg-app p-3 text-sm text-muted">Pas d'acompte défini - paiement intégral</p>
      ) : (
        <div className="space-y-2">
          {acomptes.map((a) => (
            <div key={a.id} className="grid items-center gap-2 md:grid-cols-[1fr_120px_140px_160px_auto]">
              <input aria-label="Libellé" className={fieldInput} placeholder="Libellé" value={a.label} onChange={(e) => patch(a.id, (x) => ({ ...x, label: e.target.value }))} />
              <span className="flex items-center gap-1">
                <input
                  aria-label="Pourcentage"
                  type="number"
                  min={0}
                  max={100}
                  className={`${fieldInput} ${invalid && !(a.pourcentage >= 0 && a.pourcentage <= 100) ? faultRing : ''}`}
                  value={String(a.pourcentage)}
                  onChange={(e) => patch(a.id, (x) => withPercentage(x, e.target.value, totalTtc))}
                />
                %
              </span>
              <span className="text-right text-sm font-medium text-ink">{formatEuro(a.montant_ttc)}</span>
              <input
                aria-label="Echeance"
                type="date"
                className={fieldInput}
                value={a.date_echeance ?? ''}
                onChange={(e) => patch(a.id, (x) => ({ ...x, date_echeance: e.target.value }))}
              />
              <button type="button" aria-label="Supprimer l'acompte" className="rounded-md p-1 text-red-600 hover:bg-red-50" onClick={() => onChange(acomptes.filter((x) => x.id !== a.id))}>
                <Trash2 size={16} />
              </button>
            </div>
          ))}
        </div>
      )}
      <p className="text-sm font-medium text-ink">{`Total acomptes : ${formatEuro(sum)} - Solde : ${formatEuro(totalTtc - sum)}`}</p>
    </div>
  );
}

function ConditionsTab({ values, set }: { values: DevisFormValues; set: (patch: Partial<DevisFormValues>) => void }) {
  const profil = useAppStore((s) => s.profil);
  const vat = reducedVatCompliance(values.lignes, `${values.notes}\n${values.cgv}`);
  return (
    <div className="space-y-4">
      {vat.rates.length > 0 ? (
        <div className="flex flex-wrap items-center justify-between gap-2 rounded-lg border border-amber-200 bg-amber-50 p-3 text-sm text-amber-900">
          <div>
            <div className="font-semibold">Conformite TVA reduite</div>
            <div className="text-xs">{vat.mentionPresent ? 'Mention presente dans les notes/CGV.' : 'Mention client absente : ajoutez-la avant envoi.'}</div>
          </div>
          {!vat.mentionPresent ? (
            <button type="button" className="rounded-md bg-amber-600 px-3 py-1.5 text-xs font-semibold text-white" onClick={() => set({ notes: appendReducedVatMention(values.notes) })}>
              Ajouter aux notes
            </button>
          ) : null}
        </div>
      ) : null}
      <div className="flex flex-wrap items-center justify-between gap-2 text-sm text-muted">
        <span>
          Ces valeurs sont pré-remplies depuis vos <strong>Paramètres</strong>.
        </span>
        {profil ? (
          <button
            type="button"
            className="text-xs font-medium text-primary-600 hover:underline"
            onClick={() => set({ conditions_paiement: profil.conditions_paiement_defaut ?? '', cgv: profil.cgv_defaut ?? '' })}
          >
            Réinitialiser depuis les paramètres
          </button>
        ) : null}
      </div>
      <ConditionsPaiementSelect value={values.conditions_paiement} onChange={(conditions_paiement) => set({ conditions_paiement })} />
      <div>
        <label htmlFor="devis-notes" className={fieldLabel}>
          Notes
        </label>
        <textarea id="devis-notes" rows={3} className={fieldInput} placeholder="Remarques, précisions..." value={values.notes} onChange={(e) => set({ notes: e.target.value })} />
      </div>
      <div>
        <div className="flex items-center justify-between">
          <label htmlFor="devis-cgv" className={fieldLabel}>
            CGV (Conditions Générales de Vente)
          </label>
          {profil?.cgv_defaut ? (
            <button type="button" className="text-xs font-medium text-primary-600 hover:underline" onClick={() => set({ cgv: profil.cgv_defaut ?? '' })}>
              Insérer CGV par défaut
            </button>
          ) : null}
        </div>
        <textarea
          id="devis-cgv"
          rows={6}
          className={`${fieldInput} font-mono`}
          placeholder="Vos CGV apparaîtront en annexe du PDF..."
          value={values.cgv}
          onChange={(e) => set({ cgv: e.target.value })}
        />
      </div>
    </div>
  );
}
