import type { ReactNode } from 'react';
import { Info, TriangleAlert } from 'lucide-react';
import { ModalFrame } from './ModalFrame';
import { amberButton, primaryButton, redButton, secondaryButton } from './styles';

export type ConfirmVariant = 'neutral' | 'warning' | 'danger';

export interface ConfirmActionModalProps {
  title: string;
  message: ReactNode;
  details?: ReactNode;
  confirmLabel?: string;
  cancelLabel?: string;
  variant?: ConfirmVariant;
  /** The caller sets it while its action runs, and closes the dialog itself. */
  loading?: boolean;
  onConfirm: () => void;
  onClose: () => void;
}

const ICONS: Record<ConfirmVariant, ReactNode> = {
  neutral: (
    <span className="rounded-full bg-primary-100 p-2 text-primary-600" data-variant-icon="information">
      <Info size={20} />
    </span>
  ),
  warning: (
    <span className="rounded-full bg-amber-100 p-2 text-amber-600" data-variant-icon="warning">
      <TriangleAlert size={20} />
    </span>
  ),
  danger: (
    <span className="rounded-full bg-red-100 p-2 text-red-600" data-variant-icon="warning">
      <TriangleAlert size={20} />
    </span>
  ),
};

const CONFIRM_BUTTONS: Record<ConfirmVariant, string> = {
  neutral: primaryButton,
  warning: amberButton,
  danger: redButton,
};

/** Asked before every destructive or accounting action. */
export function ConfirmActionModal({
  title,
  message,
  details,
  confirmLabel = 'Confirmer',
  cancelLabel = 'Annuler',
  variant = 'neutral',
  loading = false,
  onConfirm,
  onClose,
}: ConfirmActionModalProps) {
  return (
    <ModalFrame title={title} icon={ICONS[variant]} zIndex={70} widthClass="max-w-md" locked={loading} closeOnOutsideClick onClose={onClose}>
      <div className="space-y-3 px-5 py-4 text-sm text-ink">
        <div>{message}</div>
        {details != null && details !== '' ? (
          <div className="rounded-lg border border-line bg-app p-3 text-xs text-muted">{details}</div>
        ) : null}
      </div>
      <div className="flex justify-end gap-2 border-t border-line px-5 py-3">
        <button type="button" className={secondaryButton} disabled={loading} onClick={onClose}>
          {cancelLabel}
        </button>
        <button type="button" className={CONFIRM_BUTTONS[variant]} disabled={loading} onClick={onConfirm}>
          {loading ? 'Traitement...' : confirmLabel}
        </button>
      </div>
    </ModalFrame>
  );
}
