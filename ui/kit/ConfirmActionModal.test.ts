// @vitest-environment happy-dom
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { createElement as h } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ConfirmActionModal, type ConfirmActionModalProps } from './ConfirmActionModal';

afterEach(cleanup);

function open(props: Partial<ConfirmActionModalProps> = {}) {
  const onConfirm = vi.fn();
  const onClose = vi.fn();
  render(h(ConfirmActionModal, { title: 'Supprimer le devis ?', message: 'Action definitive.', onConfirm, onClose, ...props }));
  return { onConfirm, onClose };
}

describe('ConfirmActionModal', () => {
  it('defaults: neutral, "Confirmer" and "Annuler"; outside click and close button call onClose, a click inside does not', () => {
    const m = open();
    expect(document.querySelector('[data-variant-icon="information"]')).not.toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Confirmer' }));
    expect(m.onConfirm).toHaveBeenCalledTimes(1);
    fireEvent.mouseDown(screen.getByText('Action definitive.'));
    expect(m.onClose).not.toHaveBeenCalled();
    fireEvent.mouseDown(screen.getByTestId('modal-backdrop'));
    fireEvent.click(screen.getByRole('button', { name: 'Fermer' }));
    fireEvent.click(screen.getByRole('button', { name: 'Annuler' }));
    expect(m.onClose).toHaveBeenCalledTimes(3);
  });

  it('shows details, labels and the warning sign of the danger variant', () => {
    open({ variant: 'danger', details: 'Facture F-2026-0001', confirmLabel: 'Supprimer', cancelLabel: 'Garder' });
    expect(document.querySelector('[data-variant-icon="warning"]')).not.toBeNull();
    expect(screen.getByText('Facture F-2026-0001')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Supprimer' }).className).toContain('bg-red-600');
    expect(screen.getByRole('button', { name: 'Garder' })).toBeTruthy();
  });

  it('while loading reads "Traitement...", disables its buttons and ignores outside clicks', () => {
    const m = open({ loading: true, variant: 'warning' });
    const confirm = screen.getByRole('button', { name: 'Traitement...' }) as HTMLButtonElement;
    expect(confirm.className).toContain('bg-amber-700');
    expect([confirm, screen.getByRole('button', { name: 'Annuler' }), screen.getByRole('button', { name: 'Fermer' })].every((b) => (b as HTMLButtonElement).disabled)).toBe(true);
    fireEvent.mouseDown(screen.getByTestId('modal-backdrop'));
    expect(m.onClose).not.toHaveBeenCalled();
  });
});
