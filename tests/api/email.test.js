// send-document-email: the message reaches a real SMTP peer with the PDF
// attached, the sending is logged only once the server accepted it, and
// nothing a client sends can add headers or reach another account's files.
import assert from 'node:assert/strict';
import net from 'node:net';
import { after, before, describe, it } from 'node:test';
import * as fx from './fixtures.js';
import { ok } from './fixtures.js';
import { startServer, stopAndCheck } from './server.js';

// A minimal SMTP server: accepts (or refuses at DATA) and keeps what it got.
function smtpPeer({ refuse = false } = {}) {
  const received = [];
  const server = net.createServer((socket) => {
    let data = false;
    let buf = '';
    const current = { rcpt: [], from: '', body: '' };
    socket.write('220 test ESMTP\r\n');
    socket.on('data', (chunk) => {
      buf += chunk.toString('latin1');
      for (;;) {
        if (data) {
          const end = buf.indexOf('\r\n.\r\n');
          if (end < 0) return;
          current.body = buf.slice(0, end);
          buf = buf.slice(end + 5);
          data = false;
          received.push({ ...current });
          socket.write('250 queued\r\n');
          continue;
        }
        const nl = buf.indexOf('\r\n');
        if (nl < 0) return;
        const line = buf.slice(0, nl);
        buf = buf.slice(nl + 2);
        const verb = line.slice(0, 4).toUpperCase();
        if (verb === 'EHLO' || verb === 'HELO') socket.write('250 test\r\n');
        else if (verb === 'MAIL') (current.from = line), socket.write('250 ok\r\n');
        else if (verb === 'RCPT') current.rcpt.push(line), socket.write('250 ok\r\n');
        else if (verb === 'DATA') {
          if (refuse) socket.write('554 refused\r\n');
          else (data = true), socket.write('354 go\r\n');
        } else if (verb === 'QUIT') socket.end('221 bye\r\n');
        else socket.write('250 ok\r\n');
      }
    });
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({ server, received, port: server.address().port })));
}

let peer, refusing, srv, srvRefused, srvNone, u, other, doc;

async function send(user, server, overrides = {}) {
  const pdfStoragePath = overrides.pdfStoragePath ?? `${user.id}/${doc.id}/${Date.now()}-F261.pdf`;
  if (!overrides.pdfStoragePath) {
    ok(await user.client.storage.from('document-email-attachments').upload(pdfStoragePath, new Blob([Buffer.from('%PDF-1.4\n%t\n%%EOF\n')], { type: 'application/pdf' }), { contentType: 'application/pdf' }));
  }
  return user.client.functions.invoke('send-document-email', {
    body: {
      to: 'client@example.com',
      subject: 'Facture F261 - Bâtiments Martin',
      body: '<p>Bonjour,</p>',
      pdfFilename: 'F261.pdf',
      type: 'facture',
      numero: 'F261',
      senderName: 'Bâtiments Martin',
      documentId: doc.id,
      pdfStoragePath,
      ...overrides,
    },
  });
}
const errorText = async (r) => (await r.error?.context?.json?.())?.error;

before(async () => {
  peer = await smtpPeer();
  refusing = await smtpPeer({ refuse: true });
  const mailEnv = (p) => ({ TOLVANE_SMTP_URL: `smtp://127.0.0.1:${p.port}`, TOLVANE_MAIL_FROM: 'BRELANE <factures@example.com>', TOLVANE_CONFIRM_EMAIL: 'false' });
  srv = await startServer({ env: mailEnv(peer) });
  srvRefused = await startServer({ env: mailEnv(refusing) });
  srvNone = await startServer();
  u = await srv.newUser('mail');
  other = await srv.newUser('mail-other');
  const c = ok(await u.client.from('clients').insert(fx.client()).select('id').single());
  doc = ok(await u.client.from('factures').insert(fx.facture({ client_id: c.id, statut: 'emise', numero: await fx.granted(u.client, 'F261') })).select().single());
});
after(async () => {
  await stopAndCheck(srv);
  await stopAndCheck(srvRefused);
  await stopAndCheck(srvNone);
  peer.server.close();
  refusing.server.close();
});

describe('send-document-email', () => {
  it('hands the message to the mail server with the PDF attached, then logs it', async () => {
    const r = await send(u, srv);
    assert.equal(r.error, null, await errorText(r));
    assert.equal(peer.received.length, 1);
    const m = peer.received[0];
    assert.match(m.from, /<factures@example\.com>/);
    assert.deepEqual(m.rcpt.map((l) => l.replace(/^RCPT TO:/i, '')), ['<client@example.com>']);
    assert.match(m.body, /^To: <client@example\.com>$/m);
    assert.match(m.body, /^Subject: =\?UTF-8\?B\?/m);
    assert.match(m.body, /filename="F261\.pdf"/);
    assert.ok(m.body.includes(Buffer.from('%PDF-1.4\n%t\n%%EOF\n').toString('base64')));
    const log = ok(await u.client.from('resend_log').select('document_id, to_email, statut').eq('document_id', doc.id));
    assert.deepEqual(log, [{ document_id: doc.id, to_email: 'client@example.com', statut: 'sent' }]);
  });

  it('refuses header injection and bad recipients before anything is sent', async () => {
    const before = peer.received.length;
    for (const bad of [
      { to: 'client@example.com\r\nBcc: spy@example.com' },
      { to: 'a@b.fr, spy@example.com' },
      { to: 'pas-une-adresse' },
      { subject: 'Facture\r\nBcc: spy@example.com' },
      { pdfFilename: 'F261.pdf\r\nX-Evil: 1' },
    ]) {
      const r = await send(u, srv, bad);
      assert.ok(r.error, JSON.stringify(bad));
      assert.ok((await errorText(r))?.length > 5);
    }
    assert.equal(peer.received.length, before);
  });

  it("never sends another account's attachment or logs against its documents", async () => {
    const path = `${u.id}/${doc.id}/${Date.now()}-F261.pdf`;
    ok(await u.client.storage.from('document-email-attachments').upload(path, new Blob([Buffer.from('%PDF-1.4')]), { contentType: 'application/pdf' }));
    const before = peer.received.length;
    const stolen = await send(other, srv, { pdfStoragePath: path });
    assert.ok(stolen.error);
    // Naming the other account's document with one's own attachment fails too.
    const ownPath = `${other.id}/x/${Date.now()}-F261.pdf`;
    ok(await other.client.storage.from('document-email-attachments').upload(ownPath, new Blob([Buffer.from('%PDF-1.4')]), { contentType: 'application/pdf' }));
    const foreignDoc = await send(other, srv, { pdfStoragePath: ownPath });
    assert.ok(foreignDoc.error);
    assert.equal(peer.received.length, before);
    assert.deepEqual(ok(await other.client.from('resend_log').select('id')), []);
  });

  it('logs nothing when the mail server refuses, and says so', async () => {
    const v = await srvRefused.newUser('refused');
    const c = ok(await v.client.from('clients').insert(fx.client()).select('id').single());
    const d = ok(await v.client.from('factures').insert(fx.facture({ client_id: c.id, statut: 'emise', numero: await fx.granted(v.client, 'F262') })).select().single());
    const path = `${v.id}/${d.id}/1-F262.pdf`;
    ok(await v.client.storage.from('document-email-attachments').upload(path, new Blob([Buffer.from('%PDF-1.4')]), { contentType: 'application/pdf' }));
    const r = await v.client.functions.invoke('send-document-email', {
      body: { to: 'x@example.com', subject: 'F262', body: '<p>x</p>', pdfFilename: 'F262.pdf', type: 'facture', numero: 'F262', senderName: '', documentId: d.id, pdfStoragePath: path },
    });
    assert.ok(r.error);
    assert.match(await errorText(r), /refuse/);
    assert.deepEqual(ok(await v.client.from('resend_log').select('id')), []);
  });

  it('answers a clear French error when no mail server is configured', async () => {
    const w = await srvNone.newUser('nomail');
    const r = await w.client.functions.invoke('send-document-email', { body: { to: 'x@example.com' } });
    assert.match(await errorText(r), /pas configure/);
  });
});
