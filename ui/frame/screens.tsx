// The full-screen states of start-up.
import { Loader2 } from 'lucide-react';

export function LoadingScreen({ text }: { text: string }) {
  return (
    <div className="flex min-h-screen flex-col items-center justify-center gap-3 bg-app text-muted">
      <Loader2 className="h-8 w-8 animate-spin text-primary-500" aria-hidden="true" />
      <p className="text-sm">{text}</p>
    </div>
  );
}

export function StartupErrorScreen({ message }: { message: string }) {
  return (
    <div className="flex min-h-screen items-center justify-center bg-app px-4">
      <div className="w-full max-w-md rounded-2xl border border-line bg-surface p-6 text-center shadow-sm">
        <h1 className="text-lg font-semibold text-ink">Erreur de demarrage</h1>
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
