import { AlertTriangle } from 'lucide-react';
import { primaryButton, secondaryButton } from '../kit';
import type { CheckResult } from './check';
import type { ImportTypeInfo } from './fields';

interface Props {
  info: ImportTypeInfo;
  check: CheckResult;
  duplicates: ReadonlySet<number>;
  skipDuplicates: boolean;
  onSkipDuplicates: (skip: boolean) => void;
  importing: boolean;
  progress: number;
  onBack: () => void;
  onImport: () => void;
}

/** A file of thousands of bad rows lists the first ones; the count above gives the total. */
const SHOWN_INVALID = 500;

function Figure({ label, value, tone }: { label: string; value: number; tone: string }) {
  return (
    <div className="rounded-xl border border-line bg-surface px-4 py-3">
      <div className={`text-2xl font-semibold ${tone}`}>{value}</div>
      <div className="text-xs text-muted">{label}</div>
    </div>
  );
}

/** How a row that exists already is named in the warning. */
function duplicateLabel(type: ImportTypeInfo['type'], f: Record<string, string>): string {
  if (type === 'clients') return [f.nom, f.code_postal].filter((x) => x && x.trim() !== '').join(' — ');
  if (type === 'produits') return f.reference ?? '';
  return f.numero ?? '';
}

export function CheckStep({ info, check, duplicates, skipDuplicates, onSkipDuplicates, importing, progress, onBack, onImport }: Props) {
  const ready = check.valid.length - (skipDuplicates ? duplicates.size : 0);
  const first = check.valid[0];
  const keys = first ? Object.keys(first.fields) : [];
  const shown = keys.slice(0, 6);
  const dupRows = check.valid.filter((r) => duplicates.has(r.number));
  return (
    <section className="space-y-4">
      <div>
        <h2 className="text-lg font-semibold text-ink">{`Vérification — ${info.label}`}</h2>
        <p className="text-sm text-muted">Voici le résumé avant import. Relisez attentivement.</p>
      </div>
      <div className="grid grid-cols-3 gap-3">
        <Figure label="Lignes lues" value={check.valid.length + check.invalid.length} tone="text-ink" />
        <Figure label="Prêtes à importer" value={ready} tone="text-emerald-700 dark:text-emerald-300" />
        <Figure label="Ignorées (erreurs)" value={check.invalid.length} tone="text-red-700 dark:text-red-400" />
      </div>

      {info.type === 'factures' ? (
        <p className="rounded-lg border border-line bg-app p-3 text-sm text-ink">
          {'Les factures seront importées en statut '}
          <strong>« Importée »</strong>
          {' — elles sont en lecture seule et conservent leur numéro d\'origine.'}
        </p>
      ) : null}

      {dupRows.length > 0 ? (
        <div
          role="alert"
          data-testid="import-duplicates"
          className="space-y-2 rounded-lg border border-amber-300 bg-amber-50 p-3 text-sm text-amber-900 dark:border-amber-700 dark:bg-amber-950/40 dark:text-amber-200"
        >
          <p className="flex items-center gap-2 font-semibold">
            <AlertTriangle size={16} aria-hidden="true" />
            {`${dupRows.length} ligne(s) déjà présente(s) dans vos données`}
          </p>
          <p>
            {info.type === 'clients'
              ? 'Un client du même nom et du même code postal existe déjà.'
              : info.type === 'produits'
                ? 'Un produit de la même référence existe déjà.'
                : 'Un document du même numéro existe déjà.'}
          </p>
          <ul className="max-h-32 list-disc overflow-auto pl-5">
            {dupRows.slice(0, 50).map((r) => (
              <li key={r.number}>{`Ligne ${r.number} : ${duplicateLabel(info.type, r.fields)}`}</li>
            ))}
            {dupRows.length > 50 ? <li>…</li> : null}
          </ul>
          <label className="flex items-center gap-2 font-medium">
            <input type="checkbox" checked={skipDuplicates} disabled={importing} onChange={(e) => onSkipDuplicates(e.target.checked)} />
            Ne pas importer les lignes déjà présentes
          </label>
        </div>
      ) : null}

      {first ? (
        <div className="space-y-2">
          <h3 className="font-semibold text-ink">Aperçu (5 premières lignes)</h3>
          <div className="overflow-x-auto rounded-lg border border-line">
            <table className="w-full text-sm">
              <thead className="bg-app text-left text-xs font-semibold text-muted">
                <tr>
                  {shown.map((k) => (
                    <th key={k} className="px-2 py-1">
                      {k}
                    </th>
                  ))}
                  {keys.length > 6 ? <th className="px-2 py-1">…</th> : null}
                </tr>
              </thead>
              <tbody>
                {check.valid.slice(0, 5).map((r) => (
                  <tr key={r.number} className="border-t border-line text-ink">
                    {shown.map((k) => (
                      <td key={k} className="max-w-[16rem] truncate whitespace-pre-line px-2 py-1" title={r.fields[k]}>
                        {r.fields[k]}
                      </td>
                    ))}
                    {keys.length > 6 ? <td className="px-2 py-1 text-muted">…</td> : null}
                  </tr>
                ))}
              </tbody>
            </table>
          </div>
        </div>
      ) : null}

      {check.invalid.length > 0 ? (
        <details className="rounded-lg border border-red-200 bg-red-50 p-3 text-sm text-red-800 dark:border-red-800 dark:bg-red-950/40 dark:text-red-300">
          <summary className="cursor-pointer font-medium">{`${check.invalid.length} ligne(s) ignorée(s)`}</summary>
          <ul className="mt-2 max-h-48 space-y-1 overflow-auto">
            {check.invalid.slice(0, SHOWN_INVALID).map((r) => (
              <li key={r.number}>
                <strong>{`Ligne ${r.number} :`}</strong> {r.errors.join(' · ')}
              </li>
            ))}
            {check.invalid.length > SHOWN_INVALID ? <li>…</li> : null}
          </ul>
        </details>
      ) : null}

      {importing ? (
        <div className="space-y-1" data-testid="import-progress">
          <p className="text-sm font-medium text-ink">{`Import en cours… ${progress} %`}</p>
          <div
            role="progressbar"
            aria-label="Import en cours…"
            aria-valuemin={0}
            aria-valuemax={100}
            aria-valuenow={progress}
            className="h-2 w-full overflow-hidden rounded-full bg-app ring-1 ring-line"
          >
            <div className="h-full bg-primary-600 transition-all" style={{ width: `${progress}%` }} />
          </div>
        </div>
      ) : null}

      <div className="flex justify-between gap-2 border-t border-line pt-3">
        <button type="button" className={secondaryButton} disabled={importing} onClick={onBack}>
          Retour
        </button>
        <button type="button" className={primaryButton} disabled={importing || ready <= 0} onClick={onImport}>
          {importing ? 'Import en cours…' : `Importer ${ready} enregistrement${ready > 1 ? 's' : ''}`}
        </button>
      </div>
    </section>
  );
}
