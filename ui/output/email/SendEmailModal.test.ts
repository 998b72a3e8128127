// @vitest-environment happy-dom
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { createElement as h, StrictMode } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { SendEmailModal, type SendEmailModalProps } from './SendEmailModal';

afterEach(cleanup);

function open(props: Partial<SendEmailModalProps>) {
  const generatePdf = vi.fn(props.generatePdf ?? (async () => new Blob([new Uint8Array(3000)], { type: 'application/pdf' })));
  render(
    h(
      StrictMode,
      null,
      h(SendEmailModal, {
        type: 'facture',
        numero: 'F-2026-001',
        documentId: 'id',
        senderName: '',
        defaultTo: '',
        defaultBody: 'Bonjour,',
        onSuccess: () => {},
        onClose: () => {},
        ...props,
        generatePdf,
      }),
    ),
  );
  return { generatePdf };
}

describe('SendEmailModal', () => {
  it('builds the PDF once, shows its size, and waits for a recipient before sending', async () => {
    const { generatePdf } = open({});
    await screen.findByText('PDF prêt (3 Ko)');
    expect(generatePdf).toHaveBeenCalledTimes(1);
    expect(screen.getByText('Facture F-2026-001')).toBeTruthy();
    expect((screen.getByDisplayValue('Facture F-2026-001') as HTMLInputElement).value).toBe('Facture F-2026-001');
    const send = screen.getByRole('button', { name: 'Envoyer' }) as HTMLButtonElement;
    expect(send.disabled).toBe(true);
    fireEvent.change(screen.getByPlaceholderText('client@exemple.fr'), { target: { value: '   ' } });
    expect(send.disabled).toBe(true);
    fireEvent.change(screen.getByPlaceholderText('client@exemple.fr'), { target: { value: 'a@example.com' } });
    expect(send.disabled).toBe(false);
  });

  it('a failed generation is shown and sending stays impossible', async () => {
    open({ defaultTo: 'a@example.com', generatePdf: () => Promise.reject(new Error('Profil manquant')) });
    await screen.findByText('Erreur PDF : Profil manquant');
    expect((screen.getByRole('button', { name: 'Envoyer' }) as HTMLButtonElement).disabled).toBe(true);
  });
});
