import { useState } from 'react';
import { dbCreateProduit, dbUpdateProduit, formatEuro, nowIso, type Produit } from '../../core';
import { useAppStore } from '../../frame/store';
import { fieldInput, fieldLabel, ModalFrame, primaryButton, secondaryButton } from '../../kit';
import { CATEGORIES, failureText, fieldsOf, formOf, prixTtc, TAUX, UNITES, type ProduitForm } from './rules';

const CUSTOM = '__autre__';

export function ProduitFormModal({ produit, onClose, onSaved }: { produit: Produit | null; onClose: () => void; onSaved: (p: Produit) => void }) {
  const defaultRate = useAppStore((s) => s.profil?.taux_tva_defaut);
  const addProduit = useAppStore((s) => s.addProduit);
  const updateProduit = useAppStore((s) => s.updateProduit);
  const [form, setForm] = useState<ProduitForm>(() => formOf(produit, defaultRate));
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const set = <K extends keyof ProduitForm>(k: K, v: ProduitForm[K]) => setForm((f) => ({ ...f, [k]: v }));
  const price = Number(form.prix_ht);

  const submit = async (e: React.FormEvent) => {
    e.preventDefault();
    const fields = fieldsOf(form);
    if (typeof fields === 'string') return setError(fields);
    setSaving(true);
    setError(null);
    try {
      let saved: Produit;
      if (produit) {
        // Cleared fields are sent as null so that the stored row loses them too.
        saved = { ...produit, reference: null, description: null, categorie: null, ...fields, updated_at: nowIso() } as unknown as Produit;
        await dbUpdateProduit(saved);
        updateProduit(saved);
      } else {
        saved = await dbCreateProduit(fields);
        addProduit(saved);
      }
      onSaved(saved);
    } catch (err) {
      setError(failureText(err));
      setSaving(false);
    }
  };

  return (
    <ModalFrame title={produit ? 'Modifier la prestation' : 'Nouvelle prestation'} zIndex={60} widthClass="max-w-xl" locked={saving} onClose={onClose}>
      <form onSubmit={submit} className="space-y-3 overflow-y-auto px-5 py-4">
        {error ? (
          <p role="alert" className="rounded-lg border border-red-200 bg-red-50 p-3 text-sm text-red-800">
            {error}
          </p>
        ) : null}
        <div className="grid gap-3 sm:grid-cols-3">
          <div>
            <label className={fieldLabel} htmlFor="produit-reference">Référence</label>
            <input id="produit-reference" className={fieldInput} placeholder="MO-001" value={form.reference} onChange={(e) => set('reference', e.target.value)} />
          </div>
          <div className="sm:col-span-2">
            <label className={fieldLabel} htmlFor="produit-nom">Libellé *</label>
            <input id="produit-nom" className={fieldInput} placeholder="Main d'œuvre qualifiée" value={form.nom} onChange={(e) => set('nom', e.target.value)} />
          </div>
        </div>
        <div>
          <label className={fieldLabel} htmlFor="produit-description">Description</label>
          <textarea id="produit-description" rows={3} className={fieldInput} placeholder="Description détaillée (optionnel)..." value={form.description} onChange={(e) => set('description', e.target.value)} />
        </div>
        <div className="grid gap-3 sm:grid-cols-2">
          <div>
            <label className={fieldLabel} htmlFor="produit-categorie">Catégorie</label>
            <select
              id="produit-categorie"
              className={fieldInput}
              value={form.custom ? CUSTOM : form.categorie}
              onChange={(e) => setForm((f) => (e.target.value === CUSTOM ? { ...f, custom: true, categorie: f.custom ? f.categorie : '' } : { ...f, custom: false, categorie: e.target.value }))}
            >
              <option value="">— Sans catégorie —</option>
              {CATEGORIES.map((c) => (
                <option key={c}>{c}</option>
              ))}
              <option value={CUSTOM}>Autre (personnalisée)</option>
            </select>
            {form.custom ? (
              <input aria-label="Nom de la catégorie" className={`${fieldInput} mt-2`} placeholder="Nom de la catégorie..." value={form.categorie} onChange={(e) => set('categorie', e.target.value)} />
            ) : null}
          </div>
          <div>
            <label className={fieldLabel} htmlFor="produit-unite">Unité</label>
            <select id="produit-unite" className={fieldInput} value={form.unite} onChange={(e) => set('unite', e.target.value)}>
              {(UNITES as readonly string[]).includes(form.unite) ? null : <option>{form.unite}</option>}
              {UNITES.map((u) => (
                <option key={u}>{u}</option>
              ))}
            </select>
          </div>
          <div>
            <label className={fieldLabel} htmlFor="produit-prix">Prix HT (€)</label>
            <input id="produit-prix" type="number" min={0} step={0.01} className={fieldInput} value={form.prix_ht} onChange={(e) => set('prix_ht', e.target.value)} />
          </div>
          <div>
            <label className={fieldLabel} htmlFor="produit-tva">Taux TVA</label>
            <select id="produit-tva" className={fieldInput} value={String(form.taux_tva)} onChange={(e) => set('taux_tva', Number(e.target.value))}>
              {TAUX.some((t) => t.value === form.taux_tva) ? null : <option value={String(form.taux_tva)}>{`${form.taux_tva}%`}</option>}
              {TAUX.map((t) => (
                <option key={t.value} value={String(t.value)}>
                  {t.label}
                </option>
              ))}
            </select>
          </div>
        </div>
        {price > 0 ? (
          <p className="text-sm text-ink">
            Prix TTC calculé : <strong>{`${formatEuro(prixTtc({ prix_ht: price, taux_tva: form.taux_tva }))} / ${form.unite}`}</strong>
          </p>
        ) : null}
        <div className="flex justify-end gap-2 border-t border-line pt-3">
          <button type="button" className={secondaryButton} disabled={saving} onClick={onClose}>
            Annuler
          </button>
          <button type="submit" className={primaryButton} disabled={saving}>
            {saving ? 'Enregistrement...' : produit ? 'Enregistrer' : 'Créer'}
          </button>
        </div>
      </form>
    </ModalFrame>
  );
}
