import { useEffect, useState } from 'react';
import { Download, ExternalLink, X } from 'lucide-react';
import { errorText } from '../kit/errors';
import { primaryButton, secondaryButton } from '../kit/styles';
import { enregistrerPDF, ouvrirPDF } from './saving';

export interface PdfPreviewModalProps {
  blob: Blob;
  title: string;
  fileName: string;
  onClose: () => void;
}

/** Shows a PDF held in memory, with open and download. */
export function PdfPreviewModal({ blob, title, fileName, onClose }: PdfPreviewModalProps) {
  const [url, setUrl] = useState<string | null>(null);

  // One object address at a time, released on close or when the bytes change.
  useEffect(() => {
    const made = URL.createObjectURL(blob);
    setUrl(made);
    return () => {
      URL.revokeObjectURL(made);
      setUrl(null);
    };
  }, [blob]);

  const run = (action: () => Promise<unknown>) => {
    action().catch((e: unknown) => window.alert(errorText(e)));
  };

  return (
    <div className="fixed inset-0 z-[80] flex items-center justify-center bg-slate-900/60 p-4 backdrop-blur-sm" data-testid="pdf-preview">
      <div role="dialog" aria-modal="true" aria-label={title} className="flex h-[94vh] max-h-[94vh] w-full max-w-5xl flex-col overflow-hidden rounded-xl bg-surface shadow-2xl">
        <div className="flex items-center justify-between gap-3 border-b border-line px-5 py-3">
          <div className="min-w-0">
            <h2 className="truncate text-lg font-semibold text-ink">{title}</h2>
            <p className="truncate text-xs text-muted">{fileName}</p>
          </div>
          <div className="flex shrink-0 items-center gap-2">
            {url ? (
              <button type="button" className={secondaryButton} onClick={() => run(() => ouvrirPDF(blob, fileName))}>
                <ExternalLink size={16} />
                Ouvrir
              </button>
            ) : null}
            <button type="button" className={primaryButton} onClick={() => run(() => enregistrerPDF(blob, fileName))}>
              <Download size={16} />
              Télécharger
            </button>
            <button type="button" title="Fermer" aria-label="Fermer" className="rounded-md p-2 text-muted hover:bg-app hover:text-ink" onClick={onClose}>
              <X size={18} />
            </button>
          </div>
        </div>
        <div className="flex-1 bg-white">
          {url ? (
            // A frame, not an <embed>: the policy forbids plugins (object-src 'none') but lets frames show blob: addresses.
            <iframe title={title} src={url} className="h-full w-full border-0 bg-white" />
          ) : (
            <div className="flex h-full items-center justify-center text-sm text-muted">Préparation du PDF...</div>
          )}
        </div>
      </div>
    </div>
  );
}
