// The full-screen states of start-up.
import { Loader2, WifiOff } from 'lucide-react';
import { isUnreachable } from '../kit/errors';

export function LoadingScreen({ text }: { text: string }) {
  return (
    <div className="flex min-h-screen flex-col items-center justify-center gap-3 bg-app text-muted">
      <Loader2 className="h-8 w-8 animate-spin text-primary-500" aria-hidden="true" />
      <p className="text-sm">{text}</p>
    </div>
  );
}

/** The interface may open from the browser's cache, but the user's data lives on the server only. */
export const OFFLINE_TEXT = "Serveur injoignable : l'application est ouverte, mais vos donnees sont sur le serveur et ne peuvent pas etre lues sans lui.";

export function StartupErrorScreen({ message }: { message: string }) {
  const offline = isUnreachable({ message }) || (typeof navigator !== 'undefined' && navigator.onLine === false);
  return (
    <div className="flex min-h-screen items-center justify-center bg-app px-4">
      <div className="w-full max-w-md rounded-2xl border border-line bg-surface p-6 text-center shadow-sm">
        <h1 className="text-lg font-semibold text-ink">Erreur de demarrage</h1>
        {offline && (
          <p role="alert" className="mt-3 flex items-start gap-2 rounded-lg bg-amber-50 p-3 text-left text-sm text-amber-900 dark:bg-amber-950 dark:text-amber-200">
            <WifiOff className="mt-0.5 h-4 w-4 shrink-0" aria-hidden="true" />
            {OFFLINE_TEXT}
          </p>
        )}
        <p className="mt-2 break-words text-sm text-muted">{message}</p>
        <button
          type="button"
          onClick={() => window.location.reload()}
          className="mt-5 rounded-lg bg-primary-500 px-4 py-2 text-sm font-semibold text-white hover:bg-primary-600"
        >
          Reessayer
        </button>
      </div>
    </div>
  );
}
