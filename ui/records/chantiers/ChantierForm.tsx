import { useState, type FormEvent, type ReactNode } from 'react';
import type { Chantier, ChantierStatut, Client } from '../../core';
import { errorText, fieldInput, fieldLabel, ModalFrame, primaryButton, secondaryButton } from '../../kit';
import { chantierFormError, chantierFormValues, clientLabel, STATUTS, type ChantierFormValues } from './chantierRules';

export interface ChantierFormProps {
  chantier: Chantier | null;
  clients: readonly Client[];
  /** Saves the values; the form closes once it resolves and keeps its input if it throws. */
  onSave: (values: ChantierFormValues) => Promise<void>;
  onClose: () => void;
}

function Field({ label, children, className = '' }: { label: string; children: ReactNode; className?: string }) {
  return (
    <label className={`block ${className}`}>
      <span className={fieldLabel}>{label}</span>
      {children}
    </label>
  );
}

export function ChantierForm({ chantier, clients, onSave, onClose }: ChantierFormProps) {
  const [values, setValues] = useState<ChantierFormValues>(() => chantierFormValues(chantier));
  const [saving, setSaving] = useState(false);
  const set = (field: keyof ChantierFormValues) => (e: { target: { value: string } }) => setValues((v) => ({ ...v, [field]: e.target.value }));

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (saving) return;
    const refusal = chantierFormError(values);
    if (refusal) {
      window.alert(refusal);
      return;
    }
    setSaving(true);
    try {
      await onSave(values);
      setSaving(false);
      onClose();
    } catch (error) {
      setSaving(false);
      window.alert(`Erreur : ${errorText(error)}`);
    }
  };

  return (
    <ModalFrame title={chantier ? 'Modifier le chantier' : 'Nouveau chantier'} zIndex={60} widthClass="max-w-2xl" onClose={onClose}>
      {/* The browser's own checks are off: the refusals are the page's French texts. */}
      <form className="flex min-h-0 flex-1 flex-col" onSubmit={submit} noValidate>
        <div className="min-h-0 flex-1 space-y-3 overflow-y-auto px-5 py-4">
          <Field label="Nom du chantier *">
            <input className={fieldInput} value={values.nom} onChange={set('nom')} placeholder="Rénovation cuisine Dupont" />
          </Field>
          <Field label="Client *">
            <select className={fieldInput} value={values.client_id} onChange={set('client_id')}>
              <option value="">Sélectionner un client...</option>
              {clients.map((c) => (
                <option key={c.id} value={c.id}>
                  {clientLabel(c)}
                </option>
              ))}
            </select>
          </Field>
          <Field label="Adresse du chantier">
            <input className={fieldInput} value={values.adresse} onChange={set('adresse')} placeholder="12 rue des Lilas, 44000 Nantes" />
          </Field>
          <div className="grid gap-3 sm:grid-cols-3">
            <Field label="Statut">
              <select className={fieldInput} value={values.statut} onChange={(e) => setValues((v) => ({ ...v, statut: e.target.value as ChantierStatut }))}>
                {(Object.keys(STATUTS) as ChantierStatut[]).map((s) => (
                  <option key={s} value={s}>
                    {STATUTS[s].label}
                  </option>
                ))}
              </select>
            </Field>
            <Field label="Date de début">
              <input type="date" className={fieldInput} value={values.date_debut} onChange={set('date_debut')} />
            </Field>
            <Field label="Date de fin prévue">
              <input type="date" className={fieldInput} value={values.date_fin_prevue} onChange={set('date_fin_prevue')} />
            </Field>
          </div>
          <div className="grid gap-3 sm:grid-cols-2">
            <Field label="Budget HT (€)">
              <input type="number" min={0} step={0.01} className={fieldInput} value={values.budget_ht} onChange={set('budget_ht')} placeholder="0.00" />
            </Field>
            <Field label="Dépenses actuelles HT (€)">
              <input type="number" min={0} step={0.01} className={fieldInput} value={values.depenses_ht} onChange={set('depenses_ht')} placeholder="0.00" />
            </Field>
          </div>
          <Field label="Description">
            <textarea className={fieldInput} rows={3} value={values.description} onChange={set('description')} placeholder="Description des travaux..." />
          </Field>
          <Field label="Notes internes">
            <textarea className={fieldInput} rows={2} value={values.notes} onChange={set('notes')} placeholder="Notes..." />
          </Field>
        </div>
        <div className="flex justify-end gap-2 border-t border-line px-5 py-3">
          <button type="button" className={secondaryButton} onClick={onClose}>
            Annuler
          </button>
          <button type="submit" className={primaryButton} disabled={saving}>
            {saving ? 'Enregistrement...' : chantier ? 'Enregistrer' : 'Créer le chantier'}
          </button>
        </div>
      </form>
    </ModalFrame>
  );
}
