// @vitest-environment happy-dom
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { createElement as h, StrictMode } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { EmailSendError } from './emailSend';
import { SendEmailModal, type SendEmailModalProps } from './SendEmailModal';

const sending = vi.hoisted(() => ({ failure: null as Error | null }));
const saved = vi.hoisted(() => [] as { name: string; size: number }[]);
vi.mock('../../core/backend', () => ({ getSupabase: () => ({}) }));
vi.mock('./emailSend', async (original) => ({
  ...(await original<typeof import('./emailSend')>()),
  sendDocumentEmail: async () => {
    if (sending.failure) throw sending.failure;
    return 'path';
  },
}));
vi.mock('../saving', () => ({
  enregistrerPDF: async (blob: Blob, name: string) => {
    saved.push({ name, size: blob.size });
    return null;
  },
}));

afterEach(() => {
  cleanup();
  sending.failure = null;
  saved.length = 0;
  delete window.__tolvaneShell;
});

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

  it("shows the server's refusal, and offers the user's own mail program only when the server sends no mail", async () => {
    const opened: string[] = [];
    window.__tolvaneShell = { open: async (target: string) => void opened.push(target) } as never;
    const cases = [
      { failure: new EmailSendError("Limite d'envoi atteinte : 20 destinataires par jour ; réessayez dans 3 h.", null), offered: false },
      { failure: new EmailSendError("L'envoi d'e-mails n'est pas configuré sur ce serveur.", 'mail_not_configured'), offered: true },
    ];
    for (const c of cases) {
      sending.failure = c.failure;
      open({ defaultTo: 'client@example.com', defaultBody: 'Bonjour,\n\nCordialement,' });
      await screen.findByText('PDF prêt (3 Ko)');
      fireEvent.click(screen.getByRole('button', { name: 'Envoyer' }));
      await screen.findByText(c.failure.message);
      const offer = screen.queryByRole('button', { name: 'Télécharger le PDF et ouvrir ma messagerie' });
      expect(offer !== null).toBe(c.offered);
      if (offer) {
        fireEvent.click(offer);
        await waitFor(() => expect(opened).toHaveLength(1));
        expect(saved).toEqual([{ name: 'F-2026-001.pdf', size: 3000 }]);
        expect(opened[0]).toBe('mailto:client@example.com?subject=Facture%20F-2026-001&body=Bonjour%2C%0D%0A%0D%0ACordialement%2C');
        await screen.findByText("Joignez le fichier F-2026-001.pdf à votre message avant de l'envoyer.");
      }
      cleanup();
    }
  });

  it('a failed generation is shown and sending stays impossible', async () => {
    open({ defaultTo: 'a@example.com', generatePdf: () => Promise.reject(new Error('Profil manquant')) });
    await screen.findByText('Erreur PDF : Profil manquant');
    expect((screen.getByRole('button', { name: 'Envoyer' }) as HTMLButtonElement).disabled).toBe(true);
  });
});
