import { useRef, useState } from 'react';
import { ArrowRight, Download, FileSpreadsheet, Upload } from 'lucide-react';
import { fieldBox, primaryButton, secondaryButton } from '../kit';
import type { ImportTypeInfo } from './fields';
import type { ParsedFile } from './table';
import { downloadTemplate } from './template';

export interface LoadedFile {
  name: string;
  parsed: ParsedFile;
}

interface Props {
  info: ImportTypeInfo;
  file: LoadedFile | null;
  mapping: string[];
  canCheck: boolean;
  onFile: (file: File) => void;
  onMap: (index: number, key: string) => void;
  onBack: () => void;
  onCheck: () => void;
}

const ACCEPT = '.csv,.txt,text/csv,text/plain,.xlsx,.xls,.ods,application/vnd.openxmlformats-officedocument.spreadsheetml.sheet,application/vnd.oasis.opendocument.spreadsheet';

export function FileStep({ info, file, mapping, canCheck, onFile, onMap, onBack, onCheck }: Props) {
  const input = useRef<HTMLInputElement>(null);
  const [dragging, setDragging] = useState(false);
  const count = file?.parsed.rows.length ?? 0;
  return (
    <section className="space-y-4">
      <div>
        <h2 className="text-lg font-semibold text-ink">{`Import — ${info.label}`}</h2>
        <p className="text-sm text-muted">Téléchargez le modèle, remplissez-le, puis déposez votre fichier.</p>
      </div>

      <div className="flex flex-wrap items-center justify-between gap-3 rounded-xl border border-line bg-app p-4">
        <div className="flex items-center gap-3">
          <FileSpreadsheet size={24} className="text-emerald-600" />
          <div>
            <p className="font-medium text-ink">Modèle CSV BRELANE</p>
            <p className="text-sm text-muted">Colonnes pré-remplies avec des exemples — compatible Excel et LibreOffice</p>
          </div>
        </div>
        <button type="button" className={secondaryButton} onClick={() => downloadTemplate(info.type)}>
          <Download size={16} /> Télécharger le modèle
        </button>
      </div>

      <button
        type="button"
        className={`flex w-full flex-col items-center gap-2 rounded-xl border-2 border-dashed p-8 text-center ${
          dragging ? 'border-primary-500 bg-primary-50 dark:bg-primary-900/30' : 'border-line bg-surface'
        }`}
        onClick={() => input.current?.click()}
        onDragOver={(e) => {
          e.preventDefault();
          setDragging(true);
        }}
        onDragLeave={() => setDragging(false)}
        onDrop={(e) => {
          e.preventDefault();
          setDragging(false);
          const dropped = e.dataTransfer.files[0];
          if (dropped) onFile(dropped);
        }}
      >
        <Upload size={28} className="text-muted" />
        {file ? (
          <>
            <span className="font-medium text-ink" data-testid="import-file-name">
              {file.name}
            </span>
            <span className="text-sm text-muted">{`${count} ligne(s) détectée(s)`}</span>
            <span className="text-sm font-medium text-primary-700 underline dark:text-primary-300">Changer de fichier</span>
          </>
        ) : (
          <>
            <span className="font-medium text-ink">Déposez votre fichier ici</span>
            <span className="text-sm text-muted">CSV, Excel (.xlsx) ou LibreOffice (.ods)</span>
          </>
        )}
      </button>
      <input
        ref={input}
        type="file"
        accept={ACCEPT}
        className="sr-only"
        aria-label="Fichier à importer"
        data-testid="import-input"
        onChange={(e) => {
          const chosen = e.target.files?.[0];
          if (chosen) onFile(chosen);
          e.target.value = '';
        }}
      />

      {file && file.parsed.errors.length > 0 ? (
        <ul role="alert" className="space-y-1 rounded-lg border border-red-200 bg-red-50 p-3 text-sm text-red-800 dark:border-red-800 dark:bg-red-950/40 dark:text-red-300">
          {file.parsed.errors.map((e, i) => (
            <li key={i}>{e}</li>
          ))}
        </ul>
      ) : null}

      {file && file.parsed.headings.length > 0 ? (
        <div className="space-y-3 rounded-xl border border-line bg-surface p-4">
          <div>
            <h3 className="font-semibold text-ink">Correspondance des colonnes</h3>
            <p className="text-sm text-muted">BRELANE a détecté automatiquement les correspondances. Vérifiez et corrigez si nécessaire.</p>
          </div>
          <div className="grid gap-2">
            {file.parsed.headings.map((h, i) => (
              <div key={i} className="grid grid-cols-[minmax(0,1fr)_auto_minmax(0,1fr)] items-center gap-3 text-sm">
                <span className="truncate font-medium text-ink" title={h}>
                  {h || `Colonne ${i + 1}`}
                </span>
                <ArrowRight size={16} className="text-muted" aria-hidden="true" />
                <select
                  className={`${fieldBox} w-full`}
                  aria-label={`Champ pour la colonne ${h || i + 1}`}
                  value={mapping[i] ?? ''}
                  onChange={(e) => onMap(i, e.target.value)}
                >
                  <option value="">— ignorer cette colonne —</option>
                  {info.fields.map((f) => (
                    <option key={f.key} value={f.key}>
                      {f.required ? `${f.label} *` : f.label}
                    </option>
                  ))}
                </select>
              </div>
            ))}
          </div>
          <p className="text-xs text-muted">* champ obligatoire</p>
        </div>
      ) : null}

      <div className="flex justify-between gap-2 border-t border-line pt-3">
        <button type="button" className={secondaryButton} onClick={onBack}>
          Retour
        </button>
        <button type="button" className={primaryButton} disabled={!canCheck} onClick={onCheck}>
          Vérifier les données
        </button>
      </div>
    </section>
  );
}
