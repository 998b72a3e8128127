import { CheckCircle2, XCircle } from 'lucide-react';
import { primaryButton } from '../kit';
import type { ImportTypeInfo } from './fields';
import type { ImportReport } from './run';

function Figure({ label, value }: { label: string; value: number }) {
  return (
    <div className="rounded-xl border border-line bg-surface px-4 py-3">
      <div className="text-2xl font-semibold text-ink">{value}</div>
      <div className="text-xs text-muted">{label}</div>
    </div>
  );
}

export function ResultStep({ info, report, onRestart }: { info: ImportTypeInfo; report: ImportReport; onRestart: () => void }) {
  const ok = report.imported > 0;
  return (
    <section className="space-y-4">
      <div className="flex items-center gap-3">
        {ok ? <CheckCircle2 size={32} className="text-emerald-600" /> : <XCircle size={32} className="text-red-600" />}
        <div>
          <h2 className="text-lg font-semibold text-ink">{ok ? 'Import terminé !' : 'Import échoué'}</h2>
          <p className="text-sm text-muted" data-testid="import-summary">
            {ok
              ? `${report.imported} ${info.label.toLowerCase()} importé(s) en ${(report.durationMs / 1000).toFixed(1)}s`
              : 'Aucun enregistrement n\'a pu être importé.'}
          </p>
        </div>
      </div>
      <div className="grid grid-cols-3 gap-3">
        <Figure label="Lignes traitées" value={report.processed} />
        <Figure label="Importés" value={report.imported} />
        <Figure label="Ignorés / erreurs" value={report.skipped + report.errors.length} />
      </div>
      {report.duplicatesSkipped > 0 ? (
        <p className="text-sm text-muted">{`dont ${report.duplicatesSkipped} ligne(s) déjà présente(s), non importée(s)`}</p>
      ) : null}
      {report.errors.length > 0 ? (
        <div className="rounded-lg border border-red-200 bg-red-50 p-3 text-sm text-red-800 dark:border-red-800 dark:bg-red-950/40 dark:text-red-300">
          <h3 className="font-semibold">Erreurs d'insertion</h3>
          <ul className="mt-1 max-h-48 space-y-1 overflow-auto">
            {report.errors.map((e, i) => (
              <li key={i}>{`Ligne ${e.row} : ${e.text}`}</li>
            ))}
          </ul>
        </div>
      ) : null}
      {info.type === 'factures' && ok ? (
        <p className="rounded-lg border border-line bg-app p-3 text-sm text-ink">
          {'Les factures importées sont visibles dans la section '}
          <strong>Factures</strong>
          {' avec le badge « Importée ». Elles sont en lecture seule conformément à la réglementation NF525.'}
        </p>
      ) : null}
      <div className="border-t border-line pt-3">
        <button type="button" className={primaryButton} onClick={onRestart}>
          Faire un autre import
        </button>
      </div>
    </section>
  );
}
