import { useEffect, useMemo, useState } from 'react';
import { FileText, Paperclip, X } from 'lucide-react';
import { currentUserId, dbCreateAchat, dbUpdateAchat, formatEuro, nowIso, type Achat, type Profil } from '../../core';
import { useAppStore } from '../../frame/store';
import { fieldInput, fieldLabel, primaryButton, secondaryButton } from '../../kit';
import {
  ACHAT_CATEGORIES,
  ACHAT_RATES,
  achatFromForm,
  emptyForm,
  failureText,
  formAmounts,
  formFromAchat,
  formProblem,
  TVA_MODES,
  withMode,
  withRate,
  type AchatForm as Form,
  type TvaMode,
} from './rules';
import {
  attachJustificatif,
  downloadJustificatif,
  justificatifProblem,
  listJustificatifs,
  removeJustificatifs,
  type Justificatif,
} from './justificatifs';

export interface AchatFormProps {
  profil: Profil | null;
  editing: Achat | null;
  today: string;
  onDone: () => void;
  /** A purchase gained or lost its file. */
  onFileChange: (achatId: string, has: boolean) => void;
}

function Field({ label, htmlFor, children }: { label: string; htmlFor: string; children: React.ReactNode }) {
  return (
    <div>
      <label className={fieldLabel} htmlFor={htmlFor}>
        {label}
      </label>
      {children}
    </div>
  );
}

function Computed({ label, value }: { label: string; value: string }) {
  return (
    <div>
      <span className={fieldLabel}>{label}</span>
      <output className="block rounded-lg border border-line bg-app px-3 py-2 text-sm font-semibold text-ink">{value}</output>
    </div>
  );
}

export function AchatForm({ profil, editing, today, onDone, onFileChange }: AchatFormProps) {
  const addAchat = useAppStore((s) => s.addAchat);
  const updateAchat = useAppStore((s) => s.updateAchat);
  const [form, setForm] = useState<Form>(() => (editing ? formFromAchat(editing) : emptyForm(today)));
  const [message, setMessage] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const [file, setFile] = useState<File | null>(null);
  const [fileKey, setFileKey] = useState(0);
  const [stored, setStored] = useState<Justificatif | null>(null);
  const [dropStored, setDropStored] = useState(false);

  useEffect(() => {
    setForm(editing ? formFromAchat(editing) : emptyForm(today));
    setMessage(null);
    setFile(null);
    setFileKey((k) => k + 1);
    setStored(null);
    setDropStored(false);
    if (!editing) return;
    let live = true;
    void currentUserId()
      .then((uid) => listJustificatifs(uid, editing.id))
      .then((files) => live && setStored(files[0] ?? null))
      .catch(() => undefined);
    return () => {
      live = false;
    };
  }, [editing, today]);

  const amounts = useMemo(() => formAmounts(form), [form]);
  const set = <K extends keyof Form>(key: K, value: Form[K]) => setForm((f) => ({ ...f, [key]: value }));
  const franchise = profil?.franchise_tva === true;
  const deductibleLocked = form.mode === 'sans_tva' || franchise || !(amounts.tva > 0);
  const reverse = form.mode === 'autoliquidation';

  const reset = () => {
    setForm(emptyForm(today));
    setFile(null);
    setFileKey((k) => k + 1);
    onDone();
  };

  const openStored = async () => {
    if (!stored) return;
    try {
      const blob = await downloadJustificatif(stored.path);
      const url = URL.createObjectURL(blob);
      window.open(url, '_blank', 'noopener');
      setTimeout(() => URL.revokeObjectURL(url), 60_000);
    } catch (e) {
      setMessage(failureText(e));
    }
  };

  const submit = async (e: React.FormEvent) => {
    e.preventDefault();
    const problem = formProblem(form);
    if (problem) return setMessage(problem);
    if (file) {
      const fileProblem = justificatifProblem(file);
      if (fileProblem) return setMessage(fileProblem);
    }
    setMessage(null);
    setSaving(true);
    try {
      const fields = achatFromForm(form);
      let saved: Achat;
      if (editing) {
        const current = useAppStore.getState().achats.find((a) => a.id === editing.id);
        if (!current) throw new Error('Achat introuvable.');
        saved = { ...current, ...fields, updated_at: nowIso() };
        await dbUpdateAchat(saved);
        updateAchat(saved);
      } else {
        saved = await dbCreateAchat(fields);
        addAchat(saved);
      }
      try {
        const uid = await currentUserId();
        if (file) {
          await attachJustificatif(uid, saved.id, file);
          onFileChange(saved.id, true);
        } else if (dropStored) {
          await removeJustificatifs(uid, saved.id);
          onFileChange(saved.id, false);
        }
      } catch (err) {
        // The purchase is saved; only its file is missing.
        setSaving(false);
        setMessage(`Achat enregistré, mais le justificatif n'a pas pu être envoyé : ${failureText(err)}`);
        return;
      }
      reset();
    } catch (err) {
      setMessage(failureText(err));
    } finally {
      setSaving(false);
    }
  };

  return (
    <form onSubmit={submit} className="space-y-4 rounded-xl border border-line bg-surface p-5" aria-label={editing ? "Modifier l'achat" : 'Nouvel achat'}>
      <div className="flex items-center justify-between">
        <h2 className="text-lg font-semibold text-ink">{editing ? "Modifier l'achat" : 'Nouvel achat'}</h2>
        {editing ? (
          <button type="button" className={secondaryButton} onClick={reset}>
            Annuler
          </button>
        ) : null}
      </div>
      {message ? (
        <p role="alert" className="rounded-lg border border-red-200 bg-red-50 p-3 text-sm text-red-800">
          {message}
        </p>
      ) : null}
      <div className="grid gap-3 sm:grid-cols-2 lg:grid-cols-5">
        <Field label="Fournisseur *" htmlFor="achat-fournisseur">
          <input id="achat-fournisseur" className={fieldInput} placeholder="Nom du fournisseur" value={form.fournisseur} onChange={(e) => set('fournisseur', e.target.value)} />
        </Field>
        <Field label="Date facture *" htmlFor="achat-date">
          <input id="achat-date" type="date" className={fieldInput} value={form.date_facture} onChange={(e) => set('date_facture', e.target.value)} />
        </Field>
        <Field label="N° facture" htmlFor="achat-numero">
          <input id="achat-numero" className={fieldInput} placeholder="FAC-123" value={form.numero_facture} onChange={(e) => set('numero_facture', e.target.value)} />
        </Field>
        <Field label="Catégorie" htmlFor="achat-categorie">
          <select id="achat-categorie" className={fieldInput} value={form.categorie} onChange={(e) => set('categorie', e.target.value)}>
            {ACHAT_CATEGORIES.map((c) => (
              <option key={c}>{c}</option>
            ))}
          </select>
        </Field>
        <Field label="Traitement TVA" htmlFor="achat-mode">
          <select id="achat-mode" className={fieldInput} value={form.mode} onChange={(e) => setForm((f) => withMode(f, e.target.value as TvaMode))}>
            {TVA_MODES.map((m) => (
              <option key={m.mode} value={m.mode}>
                {m.label}
              </option>
            ))}
          </select>
        </Field>
      </div>
      <div className="grid gap-3 sm:grid-cols-2 lg:grid-cols-5">
        {form.mode === 'tva_reelle' ? (
          <>
            <Field label="TTC payé *" htmlFor="achat-ttc">
              <input id="achat-ttc" inputMode="decimal" className={fieldInput} placeholder="18,20" value={form.ttc} onChange={(e) => set('ttc', e.target.value)} />
            </Field>
            <Field label="TVA facture *" htmlFor="achat-tva">
              <input id="achat-tva" inputMode="decimal" className={fieldInput} placeholder="0,58" value={form.tva} onChange={(e) => set('tva', e.target.value)} />
            </Field>
            <Computed label="HT calculé" value={formatEuro(amounts.ht)} />
          </>
        ) : (
          <>
            <Field label={reverse ? 'Montant payé *' : 'Montant HT *'} htmlFor="achat-montant">
              <input id="achat-montant" inputMode="decimal" className={fieldInput} placeholder="0,00" value={form.montant} onChange={(e) => set('montant', e.target.value)} />
            </Field>
            <Field label="TVA" htmlFor="achat-taux">
              <select
                id="achat-taux"
                className={fieldInput}
                disabled={form.mode === 'sans_tva'}
                value={String(form.taux)}
                onChange={(e) => setForm((f) => withRate(f, Number(e.target.value)))}
              >
                {ACHAT_RATES.map((r) => (
                  <option key={r} value={String(r)}>{`${String(r).replace('.', ',')} %`}</option>
                ))}
              </select>
            </Field>
            <Computed label={reverse ? 'TVA CA3' : 'TVA calculée'} value={formatEuro(amounts.tva)} />
          </>
        )}
        <Computed label="Total payé" value={formatEuro(amounts.ttc)} />
        <label className="flex items-center gap-2 self-end pb-2 text-sm text-ink">
          <input
            type="checkbox"
            checked={form.tva_deductible}
            disabled={deductibleLocked}
            onChange={(e) => set('tva_deductible', e.target.checked)}
          />
          TVA déductible
        </label>
      </div>
      {reverse ? (
        <p className="text-xs text-muted">La TVA est ajoutée en collectée et en déductible pour la CA3, sans augmenter le montant payé.</p>
      ) : null}
      {form.mode === 'tva_reelle' ? (
        <p className="text-xs text-muted">Utilise ce mode quand le TTC et la TVA de la facture ne correspondent pas à un taux unique.</p>
      ) : null}
      <div className="grid gap-3 md:grid-cols-3">
        <Field label="Description" htmlFor="achat-description">
          <input id="achat-description" className={fieldInput} placeholder="Achat, abonnement, matériel..." value={form.description} onChange={(e) => set('description', e.target.value)} />
        </Field>
        <Field label="Référence justificatif" htmlFor="achat-reference">
          <input
            id="achat-reference"
            className={fieldInput}
            placeholder="Nom du fichier, lien, référence interne..."
            value={form.reference_justificatif}
            onChange={(e) => set('reference_justificatif', e.target.value)}
          />
        </Field>
        <Field label="Notes" htmlFor="achat-notes">
          <input id="achat-notes" className={fieldInput} value={form.notes} onChange={(e) => set('notes', e.target.value)} />
        </Field>
      </div>
      <div className="flex flex-wrap items-center gap-3">
        <label className={`${secondaryButton} cursor-pointer`} htmlFor="achat-fichier">
          <Paperclip size={16} />
          {stored && !dropStored ? 'Remplacer la facture fournisseur' : 'Joindre la facture fournisseur'}
        </label>
        <input
          key={fileKey}
          id="achat-fichier"
          type="file"
          className="sr-only"
          accept="application/pdf,image/*"
          onChange={(e) => setFile(e.target.files?.[0] ?? null)}
        />
        {file ? <span className="text-sm text-ink">{file.name}</span> : null}
        {!file && stored && !dropStored ? (
          <span className="inline-flex items-center gap-2 text-sm">
            <button type="button" className="inline-flex items-center gap-1 text-primary-700 underline dark:text-primary-300" onClick={() => void openStored()}>
              <FileText size={14} />
              {stored.name}
            </button>
            <button type="button" aria-label="Retirer le justificatif" className="rounded p-1 text-muted hover:text-ink" onClick={() => setDropStored(true)}>
              <X size={14} />
            </button>
          </span>
        ) : null}
        <span className="text-xs text-muted">PDF ou image, 20 Mo au plus.</span>
      </div>
      <div className="flex justify-end">
        <button type="submit" className={primaryButton} disabled={saving}>
          {saving ? 'Enregistrement...' : editing ? 'Enregistrer' : "Ajouter l'achat"}
        </button>
      </div>
    </form>
  );
}
