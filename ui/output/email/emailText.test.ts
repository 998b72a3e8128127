import { describe, expect, it } from 'vitest';
import { attachmentPath, defaultSubject, devisEmailBody, emailAmount, emailBodyMarkup, emailClientName, factureEmailBody } from './emailText';

describe('default subject', () => {
  it.each([
    ['facture', 'F-2026-001', 'Bati Ouest', 'Facture F-2026-001 — Bati Ouest'],
    ['facture', 'F-2026-001', '', 'Facture F-2026-001'],
    ['avoir', 'AV-2026-002', 'Bati Ouest', 'Avoir AV-2026-002 — Bati Ouest'],
    ['devis', 'BROUILLON-LX2-AB12C', 'Bati Ouest', 'Devis BROUILLON-LX2-AB12C — Bati Ouest'],
  ] as const)('%s %s from "%s"', (type, numero, sender, expected) => {
    expect(defaultSubject(type, numero, sender)).toBe(expected);
  });
});

describe('default messages', () => {
  const values = { clientName: 'Durand & Fils', numero: 'F-2026-001', senderName: 'Bati Ouest', amount: emailAmount(1234.5) };

  it('invoice: greeting, amount with two decimals, payment sentence, signature', () => {
    expect(factureEmailBody({ ...values, avoir: false })).toBe(
      "Bonjour Durand & Fils,\n\nVeuillez trouver ci-joint notre facture F-2026-001 d'un montant de 1\u202f234,50\u00a0€ TTC.\n\n" +
        'Merci de proceder au reglement selon les conditions mentionnees sur le document.\n\nCordialement,\nBati Ouest',
    );
  });

  it('credit note: no payment sentence; company without a name ends with "Cordialement,"', () => {
    const body = factureEmailBody({ ...values, clientName: '', senderName: '', amount: emailAmount(-120), avoir: true });
    expect(body).toBe("Bonjour,\n\nVeuillez trouver ci-joint notre avoir F-2026-001 d'un montant de -120,00\u00a0€ TTC.\n\nCordialement,");
  });

  it('quote', () => {
    expect(devisEmailBody({ ...values, numero: 'D-2026-004' })).toContain("notre devis D-2026-004 d'un montant de 1\u202f234,50\u00a0€ TTC.\n\nN'hesitez pas");
  });

  it('client name: company, else first name and name trimmed', () => {
    expect(emailClientName({ entreprise: 'SCI Lune', nom: 'Roux' })).toBe('SCI Lune');
    expect(emailClientName({ prenom: '', nom: 'Roux' })).toBe('Roux');
    expect(emailClientName(null)).toBe('');
  });
});

describe('body markup', () => {
  it.each([
    ['single breaks inside a paragraph', 'Bonjour,\nligne deux\n\nFin', '<p>Bonjour,<br/>ligne deux</p>\n<p>Fin</p>'],
    ['three empty lines are one paragraph break', 'Un\n\n\n\nDeux', '<p>Un</p>\n<p>Deux</p>'],
    ['markup typed is sent as text', 'Voir <b>ceci</b> & "cela" d\'abord', '<p>Voir &lt;b&gt;ceci&lt;/b&gt; &amp; &quot;cela&quot; d&#39;abord</p>'],
    ['blank paragraphs dropped, edges trimmed', '\n\n  Un  \n\n   \n\n', '<p>Un</p>'],
    ['Windows line ends', 'Un\r\nDeux\r\n\r\nTrois', '<p>Un<br/>Deux</p>\n<p>Trois</p>'],
  ])('%s', (_name, text, markup) => {
    expect(emailBodyMarkup(text)).toBe(markup);
  });
});

describe('attachment path', () => {
  it('replaces "/" and other characters, keeps the time and the user folder', () => {
    expect(attachmentPath('u1', 'doc-1', 'F/2026/001 é.pdf', 1700000000000)).toBe('u1/doc-1/1700000000000-F_2026_001__.pdf');
  });
  it('"document" without an id; parts cut at 120 characters', () => {
    const p = attachmentPath('u1', '', `${'x'.repeat(200)}.pdf`, 5);
    expect(p).toBe(`u1/document/5-${'x'.repeat(120)}`);
  });
});
