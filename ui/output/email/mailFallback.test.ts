import { describe, expect, it } from 'vitest';
import { EmailSendError } from './emailSend';
import { isMailUnavailable, mailtoLink } from './mailFallback';

describe('mail fallback', () => {
  it('writes a mailto link with the recipient, the subject and the plain text', () => {
    const cases: [string, string, string, string][] = [
      ['client@example.com', 'Facture F-001 — Bâti & Fils', 'Bonjour,\n\nCordialement,', 'mailto:client@example.com?subject=Facture%20F-001%20%E2%80%94%20B%C3%A2ti%20%26%20Fils&body=Bonjour%2C%0D%0A%0D%0ACordialement%2C'],
      ['  a+b@example.com ', 'x', '', 'mailto:a%2Bb@example.com?subject=x'],
      // A recipient cannot add fields of its own to the link.
      ['a@example.com?bcc=spy@example.net', 'y', 'z=1&cc=o@p.fr', 'mailto:a@example.com%3Fbcc%3Dspy@example.net?subject=y&body=z%3D1%26cc%3Do%40p.fr'],
      ['a@example.com', 'Ligne', 'un\r\ndeux\rtrois', 'mailto:a@example.com?subject=Ligne&body=un%0D%0Adeux%0D%0Atrois'],
    ];
    for (const [to, subject, text, link] of cases) expect(mailtoLink(to, subject, text)).toBe(link);
  });

  it('is offered only when the server sends no mail at all', () => {
    expect(isMailUnavailable(new EmailSendError("L'envoi d'e-mails n'est pas configuré sur ce serveur.", 'mail_not_configured'))).toBe(true);
    expect(isMailUnavailable(new EmailSendError("Limite d'envoi atteinte : 20 destinataires par jour ; réessayez dans 3 h."))).toBe(false);
    expect(isMailUnavailable(new Error('mail_not_configured'))).toBe(false);
    expect(isMailUnavailable(null)).toBe(false);
  });
});
