// Upload, sending and log read against a real server writing to an outbox folder.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createClient } from '@supabase/supabase-js';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { setSupabase } from '../../core/backend';
import { dbCreateClient } from '../../core/dbClients';
import { dbCreateFacture } from '../../core/dbFactures';
import { dbSaveProfil } from '../../core/dbProfil';
import type { Facture } from '../../core/records';
import { startServer, type TestServer, type TestUser } from '../../core/testing/tolvaneServer';
import { readEmailLog, sendDocumentEmail } from './emailSend';
import { EMAIL_BUCKET, emailBodyMarkup } from './emailText';

let srv: TestServer;
let user: TestUser;
let outbox: string;
let facture: Facture;
const pdf = () => new Blob([new TextEncoder().encode('%PDF-1.4\n%test\n%%EOF\n')], { type: 'application/pdf' });

beforeAll(async () => {
  outbox = fs.mkdtempSync(path.join(os.tmpdir(), 'brelane-outbox-'));
  srv = await startServer({ env: { TOLVANE_MAIL_OUTBOX: outbox, TOLVANE_MAIL_FROM: 'noreply@example.com', TOLVANE_CONFIRM_EMAIL: 'false' } });
  user = await srv.newUser('mail');
  setSupabase(user.client);
  await dbSaveProfil({ nom: 'Bati Ouest', siret: '73282932000074', adresse: '1 quai de la Fosse', code_postal: '44000', ville: 'Nantes' });
  const client = await dbCreateClient({ nom: 'Durand', ville: 'Nantes' });
  facture = await dbCreateFacture({ client_id: client.id, titre: 'Travaux', statut: 'brouillon', lignes: [], date_emission: '2026-01-05', date_echeance: '2026-02-05' });
}, 60000);
afterAll(async () => {
  setSupabase(null);
  await srv?.stop();
  fs.rmSync(outbox, { recursive: true, force: true });
});

const request = (to: string, numero = 'F/2026/001') => ({
  to: `  ${to} `,
  subject: `Facture ${numero} — Bati Ouest`,
  body: emailBodyMarkup('Bonjour,\n\nVoir <b>ci-joint</b>'),
  type: 'facture' as const,
  numero,
  senderName: 'Bati Ouest',
  documentId: facture.id,
});

describe('sending a document by e-mail', () => {
  it('uploads under the sanitised path, sends with the number unchanged, and the log keeps the latest recipient', async () => {
    const stored = await sendDocumentEmail(user.client, pdf(), request('premier@example.com'), () => 1000);
    expect(stored).toBe(`${user.id}/${facture.id}/1000-F_2026_001.pdf`);
    const { data: file, error } = await user.client.storage.from(EMAIL_BUCKET).download(stored);
    expect(error).toBeNull();
    expect(await file!.text()).toContain('%PDF-1.4');

    const mails = fs.readdirSync(outbox).filter((f) => f.endsWith('.eml'));
    expect(mails).toHaveLength(1);
    const eml = fs.readFileSync(path.join(outbox, mails[0]!), 'utf8');
    expect(eml).toMatch(/premier@example\.com/);
    expect(eml).toContain('F/2026/001.pdf');

    await new Promise((r) => setTimeout(r, 20));
    await sendDocumentEmail(user.client, pdf(), request('second@example.com'));
    const log = await readEmailLog(user.client, [facture.id, crypto.randomUUID()]);
    expect(log?.size).toBe(1);
    expect(log?.get(facture.id)).toMatchObject({ toEmail: 'second@example.com', statut: 'sent' });
    const { data: rows } = await user.client.from('resend_log').select('id').eq('document_id', facture.id);
    expect(rows).toHaveLength(2);
  });

  it("shows the server's own error text, refuses an upload over an existing file, and sends nothing", async () => {
    const before = fs.readdirSync(outbox).length;
    await expect(sendDocumentEmail(user.client, pdf(), { ...request('x@example.com'), to: 'a@example.com\r\nBcc: b@example.com' })).rejects.toThrow('Adresse du destinataire invalide : indiquez une seule adresse.');
    await expect(sendDocumentEmail(user.client, pdf(), { ...request('x@example.com'), documentId: crypto.randomUUID() })).rejects.toThrow('Document introuvable.');
    // The first test used this time: the store never overwrites, so the upload is refused.
    await expect(sendDocumentEmail(user.client, pdf(), request('x@example.com'), () => 1000)).rejects.toThrow(/^Erreur preparation PDF : Upload PDF impossible : .+/);
    expect(fs.readdirSync(outbox).length).toBe(before);
  });

  it('refuses without a signed-in user, and an empty id list reads nothing', async () => {
    const anonymous = (await srv.newUser('anon')).client;
    await anonymous.auth.signOut();
    await expect(sendDocumentEmail(anonymous, pdf(), request('x@example.com'))).rejects.toThrow('Erreur preparation PDF : Utilisateur non authentifie');
    expect((await readEmailLog(user.client, [])).size).toBe(0);
  });

  it('finds the sendings among 20,000 listed documents, in slices the server accepts', async () => {
    const ids: string[] = Array.from({ length: 20000 }, () => crypto.randomUUID());
    ids[19990] = facture.id;
    const log = await readEmailLog(user.client, ids);
    expect([...log.keys()]).toEqual([facture.id]);
    expect(log.get(facture.id)?.toEmail).toBe('second@example.com');
  }, 60000);

  it('a read that fails says so in French instead of returning nothing', async () => {
    const unreachable = createClient('http://127.0.0.1:9', 'sb_publishable_x', { auth: { persistSession: false } });
    await expect(readEmailLog(unreachable, [facture.id])).rejects.toThrow(/^Les envois par e-mail n'ont pas pu être lus : /);
  });
});
