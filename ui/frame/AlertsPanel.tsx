// The alerts panel under the top bar's alerts button.
import { X } from 'lucide-react';
import type { Alert } from './alerts';

export function AlertsPanel({
  alerts,
  onDismiss,
  onDismissAll,
}: {
  alerts: Alert[];
  onDismiss: (id: Alert['id']) => void;
  onDismissAll: () => void;
}) {
  return (
    <div
      role="dialog"
      aria-label="Alertes"
      className="absolute right-0 top-full z-40 mt-2 w-80 max-w-[calc(100vw-1rem)] rounded-xl border border-line bg-surface shadow-xl"
    >
      <div className="flex items-start justify-between gap-2 border-b border-line px-4 py-3">
        <div>
          <p className="text-sm font-semibold text-ink">Alertes</p>
          <p className="text-xs text-muted">Suivi commercial, paiement et conformite.</p>
        </div>
        {alerts.length > 0 && (
          <button type="button" onClick={onDismissAll} className="shrink-0 text-xs font-medium text-primary-500 hover:underline">
            Tout effacer
          </button>
        )}
      </div>
      {alerts.length === 0 ? (
        <p className="px-4 py-6 text-center text-sm text-muted">Aucune alerte active.</p>
      ) : (
        <ul className="divide-y divide-line">
          {alerts.map((a) => (
            <li key={a.id} data-alert={a.id} className="flex items-start gap-2 px-4 py-3">
              <span className="mt-1.5 h-2 w-2 shrink-0 rounded-full bg-red-500" aria-hidden="true" />
              <div className="min-w-0 flex-1">
                <p className="text-sm font-medium text-ink">{a.title}</p>
                <p className="text-xs text-muted">{a.detail}</p>
              </div>
              <button
                type="button"
                title="Ignorer cette alerte"
                aria-label="Ignorer cette alerte"
                onClick={() => onDismiss(a.id)}
                className="rounded p-1 text-muted hover:bg-app hover:text-ink"
              >
                <X className="h-4 w-4" />
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
