// What replaces a page that failed: the frame stays, the error is logged for
// support and can be copied.
import { Component, useState, type ErrorInfo, type ReactNode } from 'react';
import { AlertTriangle } from 'lucide-react';
import { addErrorLogEntry, copyForSupport, makeEntry, PAGE_ERROR_TYPE, type ErrorLogEntry } from './errorLog';

export function ErrorScreen({ entry }: { entry: ErrorLogEntry }) {
  const [copied, setCopied] = useState(false);
  const copy = async () => {
    if (await copyForSupport(JSON.stringify(entry, null, 2))) setCopied(true);
  };
  return (
    <div role="alert" className="mx-auto mt-8 max-w-xl rounded-2xl border border-red-200 bg-surface p-6 shadow-sm dark:border-red-900">
      <div className="flex items-center gap-3">
        <AlertTriangle className="h-6 w-6 text-red-600" aria-hidden="true" />
        <h2 className="text-lg font-semibold text-ink">BRELANE a rencontre une erreur</h2>
      </div>
      <p className="mt-2 text-sm text-muted">Rechargez l'application. Si le probleme revient, transmettez le diagnostic au support.</p>
      <pre data-testid="error-message" className="mt-4 max-h-40 overflow-auto whitespace-pre-wrap break-words rounded-lg bg-app p-3 font-mono text-xs text-ink">
        {entry.message}
      </pre>
      <div className="mt-5 flex flex-wrap gap-2">
        <button
          type="button"
          onClick={() => window.location.reload()}
          className="rounded-lg bg-primary-600 px-4 py-2 text-sm font-semibold text-white hover:bg-primary-700"
        >
          Recharger
        </button>
        <button
          type="button"
          onClick={() => void copy()}
          className="rounded-lg border border-line bg-surface px-4 py-2 text-sm font-medium text-ink hover:bg-app"
        >
          {copied ? 'Diagnostic copie' : 'Copier le diagnostic'}
        </button>
      </div>
    </div>
  );
}

interface BoundaryState {
  entry: ErrorLogEntry | null;
}

/** Catches what a page throws while it renders (or fails to load), so the frame around it keeps working. */
export class PageErrorBoundary extends Component<{ children: ReactNode }, BoundaryState> {
  override state: BoundaryState = { entry: null };

  static getDerivedStateFromError(error: unknown): BoundaryState {
    return { entry: makeEntry(PAGE_ERROR_TYPE, error) };
  }

  override componentDidCatch(error: unknown, info: ErrorInfo): void {
    const entry = makeEntry(PAGE_ERROR_TYPE, error, info.componentStack ?? null);
    addErrorLogEntry(entry);
    this.setState({ entry });
  }

  override render() {
    return this.state.entry ? <ErrorScreen entry={this.state.entry} /> : this.props.children;
  }
}
