// The release notes of the running version: shown once per version by
// itself ("announce"), or opened from the version chip ("read").
import { X } from 'lucide-react';
import { APP_VERSION, PRODUCT_NAME } from './identity';
import { RELEASE_NOTES } from './releaseNotes';

export function ReleaseNotesDialog({ onClose, mode = 'read' }: { onClose: () => void; mode?: 'announce' | 'read' }) {
  const heading = mode === 'announce' ? `Mise a jour ${PRODUCT_NAME} ${APP_VERSION}` : `${PRODUCT_NAME} v${APP_VERSION}`;
  return (
    <div className="fixed inset-0 z-50 flex items-center justify-center bg-slate-900/50 px-4" onMouseDown={onClose}>
      <div
        role="dialog"
        aria-label={heading}
        className="w-full max-w-lg rounded-2xl border border-line bg-surface p-6 shadow-2xl"
        onMouseDown={(e) => e.stopPropagation()}
      >
        <div className="flex items-start justify-between gap-4">
          <div>
            <h2 className="text-lg font-semibold text-ink">{heading}</h2>
            <p className="text-sm text-muted">{RELEASE_NOTES.title}</p>
          </div>
          <button type="button" aria-label="Fermer" onClick={onClose} className="rounded p-1 text-muted hover:text-ink">
            <X className="h-5 w-5" />
          </button>
        </div>
        <h3 className="mt-5 text-sm font-semibold text-ink">Fonctionnalites ajoutees</h3>
        <ul className="mt-2 list-disc space-y-1 pl-5 text-sm text-muted">
          {RELEASE_NOTES.added.map((t) => (
            <li key={t}>{t}</li>
          ))}
        </ul>
        <h3 className="mt-4 text-sm font-semibold text-ink">Corrections importantes</h3>
        <ul className="mt-2 list-disc space-y-1 pl-5 text-sm text-muted">
          {RELEASE_NOTES.fixed.map((t) => (
            <li key={t}>{t}</li>
          ))}
        </ul>
        <div className="mt-6 flex justify-end">
          <button
            type="button"
            onClick={onClose}
            className="rounded-lg bg-primary-500 px-4 py-2 text-sm font-semibold text-white hover:bg-primary-600"
          >
            {mode === 'announce' ? "J'ai compris" : 'Fermer'}
          </button>
        </div>
      </div>
    </div>
  );
}
