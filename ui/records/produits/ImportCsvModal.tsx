import { useMemo, useRef, useState } from 'react';
import { CheckCircle2, CircleAlert, CircleCheck, Upload } from 'lucide-react';
import { dbCreateProduit, formatEuro, type Produit } from '../../core';
import { useAppStore } from '../../frame/store';
import { ModalFrame, primaryButton, secondaryButton } from '../../kit';
import { CSV_READ_ERROR, readItemsFile, type ImportRow } from './csvImport';
import { SpacerRow, useVirtualRows } from '../achats/virtualRows';

type Step = { kind: 'choose' } | { kind: 'preview'; name: string; rows: ImportRow[] } | { kind: 'done'; added: number };

const SAMPLE = [
  ['MO-001', "Main d'œuvre", 'Pose et dépose', "Main d'œuvre", 'h', '45.00', '20'],
  ['MAT-010', 'Plaque de plâtre BA13', '', 'Matériaux', 'm²', '8.50', '20'],
];

function Preview({ rows }: { rows: ImportRow[] }) {
  const virtual = useVirtualRows(rows.length, 33);
  return (
    <div ref={virtual.scrollRef} className="max-h-[45vh] overflow-auto rounded-lg border border-line">
      <table className="w-full text-sm">
        <thead className="sticky top-0 bg-surface text-left text-xs font-semibold text-muted">
          <tr>
            <th className="px-2 py-1">
              <span className="sr-only">État</span>
            </th>
            <th className="px-2 py-1">Réf.</th>
            <th className="px-2 py-1">Libellé</th>
            <th className="px-2 py-1">Catégorie</th>
            <th className="px-2 py-1">Unité</th>
            <th className="px-2 py-1 text-right">Prix HT</th>
            <th className="px-2 py-1 text-right">TVA</th>
          </tr>
        </thead>
        <tbody>
          <SpacerRow height={virtual.top} columns={7} />
          {virtual.items.map((item) => {
            const r = rows[item.index]!;
            const bad = r.errors.length > 0;
            return (
              <tr key={item.index} data-index={item.index} ref={virtual.measure} className={`border-t border-line ${bad ? 'bg-red-50 text-red-800' : ''}`}>
                <td className="px-2 py-1" title={r.errors.join(', ')}>
                  {bad ? <CircleAlert size={14} aria-label={r.errors.join(', ')} /> : <CircleCheck size={14} aria-label="Valide" className="text-emerald-600" />}
                </td>
                <td className="px-2 py-1">{r.fields.reference ?? ''}</td>
                <td className="px-2 py-1">{bad ? <em>manquant</em> : r.fields.nom}</td>
                <td className="px-2 py-1">{r.fields.categorie ?? ''}</td>
                <td className="px-2 py-1">{r.fields.unite}</td>
                <td className="px-2 py-1 text-right">{formatEuro(r.fields.prix_ht)}</td>
                <td className="px-2 py-1 text-right">{`${r.fields.taux_tva}%`}</td>
              </tr>
            );
          })}
          <SpacerRow height={virtual.bottom} columns={7} />
        </tbody>
      </table>
    </div>
  );
}

export function ImportCsvModal({ onClose }: { onClose: () => void }) {
  const defaultRate = useAppStore((s) => s.profil?.taux_tva_defaut ?? 20);
  const addProduit = useAppStore((s) => s.addProduit);
  const [step, setStep] = useState<Step>({ kind: 'choose' });
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [dragging, setDragging] = useState(false);
  const input = useRef<HTMLInputElement>(null);

  const counts = useMemo(() => {
    if (step.kind !== 'preview') return { valid: 0, invalid: 0 };
    const invalid = step.rows.filter((r) => r.errors.length > 0).length;
    return { valid: step.rows.length - invalid, invalid };
  }, [step]);

  const read = async (file: File | undefined) => {
    if (!file) return;
    try {
      const rows = await readItemsFile(file, defaultRate);
      setError(null);
      setStep({ kind: 'preview', name: file.name, rows });
    } catch {
      setError(CSV_READ_ERROR);
    }
  };

  const importRows = async () => {
    if (step.kind !== 'preview') return;
    setBusy(true);
    const created: Produit[] = [];
    for (const r of step.rows) {
      if (r.errors.length > 0) continue;
      try {
        created.push(await dbCreateProduit(r.fields));
      } catch {
        // A refused row is skipped: the count at the end tells how many went in.
      }
    }
    // Added together, after the last request: the library redraws once.
    for (const p of created) addProduit(p);
    setBusy(false);
    setStep({ kind: 'done', added: created.length });
  };

  return (
    <ModalFrame title="Importer depuis CSV" zIndex={60} widthClass="max-w-4xl" locked={busy} onClose={onClose}>
      <div className="space-y-4 overflow-y-auto px-5 py-4 text-sm">
        {step.kind === 'choose' ? (
          <>
            {error ? (
              <p role="alert" className="rounded-lg border border-red-200 bg-red-50 p-3 text-red-800">
                {error}
              </p>
            ) : null}
            <button
              type="button"
              className={`flex w-full flex-col items-center gap-2 rounded-xl border-2 border-dashed p-8 text-center ${dragging ? 'border-primary-500 bg-primary-50 dark:bg-primary-900/30' : 'border-line'}`}
              onClick={() => input.current?.click()}
              onDragOver={(e) => {
                e.preventDefault();
                setDragging(true);
              }}
              onDragLeave={() => setDragging(false)}
              onDrop={(e) => {
                e.preventDefault();
                setDragging(false);
                void read(e.dataTransfer.files[0]);
              }}
            >
              <Upload size={28} className="text-muted" />
              <span className="font-medium text-ink">Glissez votre fichier CSV ici</span>
              <span className="text-muted">ou cliquez pour parcourir (.csv)</span>
            </button>
            <input
              ref={input}
              type="file"
              accept=".csv,text/csv"
              className="sr-only"
              aria-label="Fichier CSV"
              data-testid="csv-input"
              onChange={(e) => {
                void read(e.target.files?.[0]);
                e.target.value = '';
              }}
            />
            <div className="rounded-lg border border-line bg-app p-3">
              <p className="font-medium text-ink">Format attendu</p>
              <p className="mt-1 text-muted">
                Votre fichier CSV doit contenir une ligne d'en-tete avec les colonnes suivantes (le nom exact n'a pas d'importance, l'import est tolerant) :
              </p>
              <div className="mt-2 overflow-x-auto">
                <table className="w-full text-xs">
                  <thead className="text-left text-muted">
                    <tr>
                      {['Référence', 'Libellé *', 'Description', 'Catégorie', 'Unité', 'Prix HT *', 'TVA (%)'].map((h) => (
                        <th key={h} className="px-2 py-1">
                          {h}
                        </th>
                      ))}
                    </tr>
                  </thead>
                  <tbody className="text-ink">
                    {SAMPLE.map((row) => (
                      <tr key={row[0]} className="border-t border-line">
                        {row.map((c, i) => (
                          <td key={i} className="px-2 py-1">
                            {c}
                          </td>
                        ))}
                      </tr>
                    ))}
                  </tbody>
                </table>
              </div>
              <p className="mt-2 text-xs text-muted">* Colonnes obligatoires</p>
            </div>
          </>
        ) : null}

        {step.kind === 'preview' ? (
          <>
            <p className="font-medium text-ink">{`${step.name} — ${step.rows.length} ${step.rows.length > 1 ? 'lignes détectées' : 'ligne détectée'}`}</p>
            <div className="flex flex-wrap gap-3">
              <div className="rounded-lg border border-line bg-app px-4 py-2">
                <div className="text-lg font-semibold text-emerald-700 dark:text-emerald-300">{`${counts.valid} à importer`}</div>
                <div className="text-xs text-muted">Lignes valides</div>
              </div>
              {counts.invalid > 0 ? (
                <div className="rounded-lg border border-line bg-app px-4 py-2">
                  <div className="text-lg font-semibold text-red-700 dark:text-red-400">{`${counts.invalid} ignorée${counts.invalid > 1 ? 's' : ''}`}</div>
                  <div className="text-xs text-muted">Lignes avec erreurs</div>
                </div>
              ) : null}
            </div>
            <Preview rows={step.rows} />
            {counts.invalid > 0 ? (
              <p className="text-xs text-muted">Les lignes en rouge seront ignorées (libellé manquant). Vous pouvez corriger votre fichier et recommencer.</p>
            ) : null}
            <div className="flex justify-between gap-2 border-t border-line pt-3">
              <button type="button" className={secondaryButton} disabled={busy} onClick={() => setStep({ kind: 'choose' })}>
                ← Changer de fichier
              </button>
              <button type="button" className={primaryButton} disabled={busy || counts.valid === 0} onClick={() => void importRows()}>
                {busy ? 'Import en cours...' : `Importer ${counts.valid} prestation${counts.valid === 1 ? '' : 's'}`}
              </button>
            </div>
          </>
        ) : null}

        {step.kind === 'done' ? (
          <div className="flex flex-col items-center gap-2 py-6 text-center">
            <CheckCircle2 size={40} className="text-emerald-600" />
            <p className="text-lg font-semibold text-ink">Import terminé !</p>
            <p className="text-muted">
              {step.added === 1 ? '1 prestation ajoutée à la bibliothèque.' : `${step.added} prestations ajoutées à la bibliothèque.`}
            </p>
            <button type="button" className={primaryButton} onClick={onClose}>
              Fermer
            </button>
          </div>
        ) : null}
      </div>
    </ModalFrame>
  );
}
