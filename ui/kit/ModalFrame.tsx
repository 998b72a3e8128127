import type { ReactNode } from 'react';
import { X } from 'lucide-react';

export interface ModalFrameProps {
  title: ReactNode;
  icon?: ReactNode;
  /** Stacking level: the shared dialogs open above the document dialogs. */
  zIndex: number;
  widthClass?: string;
  /** While true, neither the close button nor a click outside closes the dialog. */
  locked?: boolean;
  closeOnOutsideClick?: boolean;
  onClose: () => void;
  children: ReactNode;
}

export function ModalFrame({ title, icon, zIndex, widthClass = 'max-w-lg', locked = false, closeOnOutsideClick = false, onClose, children }: ModalFrameProps) {
  return (
    <div
      className="fixed inset-0 flex items-center justify-center bg-slate-900/50 p-4"
      style={{ zIndex }}
      data-testid="modal-backdrop"
      onMouseDown={(e) => {
        if (e.target === e.currentTarget && closeOnOutsideClick && !locked) onClose();
      }}
    >
      <div role="dialog" aria-modal="true" className={`flex max-h-[92vh] w-full ${widthClass} flex-col rounded-xl bg-surface shadow-2xl`}>
        <div className="flex items-center justify-between gap-3 border-b border-line px-5 py-4">
          <div className="flex items-center gap-3">
            {icon}
            <h2 className="text-lg font-semibold text-ink">{title}</h2>
          </div>
          <button
            type="button"
            aria-label="Fermer"
            disabled={locked}
            className="rounded-md p-1 text-muted hover:bg-app hover:text-ink disabled:opacity-40"
            onClick={onClose}
          >
            <X size={18} />
          </button>
        </div>
        {children}
      </div>
    </div>
  );
}
