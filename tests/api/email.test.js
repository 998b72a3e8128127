// send-document-email: the message reaches a real SMTP peer with the PDF
// attached, the sending is logged only once the server accepted it, and
// nothing a client sends can add headers, reach another account's files,
// carry markup of its own or reach more people than the account's limits.
import assert from 'node:assert/strict';
import fsp from 'node:fs/promises';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { goodPng } from './broken_images.js';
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

let peer, refusing, srv, srvRefused, srvNone, srvBox, srvShared, sharedFiles, u, other, doc;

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
const errorReply = async (r) => (await r.error?.context?.clone?.().json?.()) ?? {};
const errorText = async (r) => (await errorReply(r)).error;

// The HTML part of a MIME message, decoded.
function htmlPart(mime) {
  const start = mime.indexOf('Content-Type: text/html; charset=UTF-8');
  const body = mime.slice(mime.indexOf('\r\n\r\n', start) + 4);
  const end = body.search(/\r\n(--|$)/);
  return Buffer.from(body.slice(0, end < 0 ? undefined : end).replace(/\s+/g, ''), 'base64').toString('utf8');
}

// The .eml files of an outbox folder.
async function outboxMessages(dir) {
  const names = (await fsp.readdir(dir).catch(() => [])).filter((n) => n.endsWith('.eml'));
  return Promise.all(names.map((n) => fsp.readFile(path.join(dir, n), 'latin1')));
}

// An account with one issued invoice and its PDF in the attachments bucket.
async function accountWithInvoice(server, label) {
  const user = await server.newUser(label);
  const c = ok(await user.client.from('clients').insert(fx.client()).select('id').single());
  const d = ok(await user.client.from('factures').insert(fx.facture({ client_id: c.id, statut: 'emise', numero: await fx.granted(user.client, 'F300') })).select().single());
  const pdfStoragePath = `${user.id}/${d.id}/${Date.now()}-F300.pdf`;
  ok(await user.client.storage.from('document-email-attachments').upload(pdfStoragePath, new Blob([Buffer.from('%PDF-1.4\n%burst\n%%EOF\n')]), { contentType: 'application/pdf' }));
  const mail = (over = {}) =>
    user.client.functions.invoke('send-document-email', {
      body: { to: 'client@example.com', subject: 'Facture F300', body: '<p>Bonjour,</p>', pdfFilename: 'F300.pdf', type: 'facture', numero: 'F300', senderName: 'Bâtiments Martin', documentId: d.id, pdfStoragePath, ...over },
    });
  return { ...user, doc: d, pdfStoragePath, mail };
}

before(async () => {
  peer = await smtpPeer();
  refusing = await smtpPeer({ refuse: true });
  const mailEnv = (p) => ({ TOLVANE_SMTP_URL: `smtp://127.0.0.1:${p.port}`, TOLVANE_MAIL_FROM: 'BRELANE <factures@example.com>', TOLVANE_CONFIRM_EMAIL: 'false' });
  srv = await startServer({ env: mailEnv(peer) });
  srvRefused = await startServer({ env: mailEnv(refusing) });
  srvNone = await startServer();
  srvBox = await startServer({ outbox: true, env: { TOLVANE_CONFIRM_EMAIL: 'false' } });
  // Files in a folder of their own, as servers sharing one database keep them.
  sharedFiles = await fsp.mkdtemp(path.join(os.tmpdir(), 'tolvane-files-'));
  srvShared = await startServer({ outbox: true, env: { TOLVANE_CONFIRM_EMAIL: 'false', TOLVANE_STORAGE_DIR: sharedFiles } });
  u = await srv.newUser('mail');
  other = await srv.newUser('mail-other');
  const c = ok(await u.client.from('clients').insert(fx.client()).select('id').single());
  doc = ok(await u.client.from('factures').insert(fx.facture({ client_id: c.id, statut: 'emise', numero: await fx.granted(u.client, 'F261') })).select().single());
});
after(async () => {
  await stopAndCheck(srv);
  await stopAndCheck(srvRefused);
  await stopAndCheck(srvNone);
  await stopAndCheck(srvBox);
  await stopAndCheck(srvShared);
  await fsp.rm(sharedFiles, { recursive: true, force: true });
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

  it('answers a clear French error when no mail server is configured, marked for the dialog', async () => {
    const w = await srvNone.newUser('nomail');
    const r = await w.client.functions.invoke('send-document-email', { body: { to: 'x@example.com' } });
    assert.equal(r.error.context.status, 503);
    assert.deepEqual(await errorReply(r), {
      error: "L'envoi d'e-mails n'est pas configuré sur ce serveur. Contactez l'administrateur (TOLVANE_SMTP_URL).",
      code: 'mail_not_configured',
    });
  });

  it('sends to one recipient and at most three copies', async () => {
    const before = peer.received.length;
    for (const bad of [
      { to: 'a@example.com;b@example.com' },
      { to: 'a@example.com b@example.com' },
      { to: '' },
      { cc: ['a@example.com', 'b@example.com', 'c@example.com', 'd@example.com'] },
      { cc: 'a@example.com' },
      { cc: ['a@example.com, b@example.com'] },
      { cc: [{ email: 'a@example.com' }] },
    ]) {
      const r = await send(u, srv, bad);
      assert.equal(r.error?.context?.status, 400, JSON.stringify(bad));
      assert.match(await errorText(r), /destinataire|copie/i, JSON.stringify(bad));
    }
    assert.equal(peer.received.length, before);

    const r = await send(u, srv, { cc: [' compta@example.com ', 'chef@example.com'] });
    assert.equal(r.error, null, await errorText(r));
    const m = peer.received.at(-1);
    assert.deepEqual(m.rcpt.map((l) => l.replace(/^RCPT TO:/i, '')), ['<client@example.com>', '<compta@example.com>', '<chef@example.com>']);
    assert.match(m.body, /^Cc: <compta@example\.com>, <chef@example\.com>$/m);
  });

  it('sends only paragraphs, line breaks and text, under a cleaned sender name', async () => {
    const hostile =
      '<p onclick="steal()">Bonjour<br>à vous</p><script>alert(1)</script><img src=x onerror="alert(2)">' +
      '<style>body{display:none}</style><a href="javascript:alert(3)">Payer ici</a>' +
      '<iframe src="https://evil.example/"></iframe><a href="https://evil.example/login">connexion</a>';
    const r = await send(u, srv, { body: hostile, senderName: 'Banque <securite@banque.example>\r\nBcc: x@example.net' });
    assert.equal(r.error, null, await errorText(r));
    const m = peer.received.at(-1);
    assert.equal(htmlPart(m.body), '<!doctype html><html><body><p>Bonjour<br/>à vous</p>Payer iciconnexion</body></html>');
    assert.match(m.body, /^From: "Banque securite banque\.example Bcc: x example\.net" <factures@example\.com>$/m);
    assert.deepEqual(m.rcpt.map((l) => l.replace(/^RCPT TO:/i, '')), ['<client@example.com>']);
  });
});

describe('sending limits', () => {
  it('a new account sending to 200 strangers in a burst stops at its daily limit; others are still served', async () => {
    const a = await accountWithInvoice(srvBox, 'burst');
    // Waves of 50 at once: beyond the server's connections per address, the
    // refusal would be the connection limit's, not the sending limit's.
    const results = [];
    for (let wave = 0; wave < 4; ++wave) {
      results.push(...(await Promise.all(
        Array.from({ length: 50 }, (_, i) => a.mail({ to: `inconnu${wave * 50 + i}@example.net`, senderName: 'Service des impôts', body: '<p>Régularisez</p>' })),
      )));
    }
    const sent = results.filter((r) => !r.error);
    const refused = results.filter((r) => r.error);
    assert.equal(sent.length, 20);
    assert.equal(refused.length, 180);
    for (const r of refused) {
      assert.equal(r.error.context.status, 429);
      assert.ok(Number(r.error.context.headers.get('retry-after')) > 23 * 3600);
    }
    assert.match(
      await errorText(refused[0]),
      /^Limite d'envoi atteinte : 20 destinataires par jour pour un nouveau compte \(moins de 7 jours ou aucune facture émise\) ; réessayez dans (24 h|23 h \d+ min)\.$/,
    );
    const box = (await outboxMessages(srvBox.outbox)).filter((t) => /^To: <inconnu\d+@example\.net>/m.test(t));
    assert.equal(box.length, 20);
    assert.equal(ok(await a.client.from('resend_log').select('id')).length, 20);

    // Copies count as recipients too.
    const more = await a.mail({ cc: ['x@example.net'] });
    assert.equal(more.error?.context?.status, 429);

    // Another account has limits of its own.
    const b = await accountWithInvoice(srvBox, 'voisin');
    const r = await b.mail();
    assert.equal(r.error, null, await errorText(r));
  });

  it('a host sets its own limits, and a refused request costs nothing', async () => {
    const strict = await startServer({ outbox: true, env: { TOLVANE_CONFIRM_EMAIL: 'false', TOLVANE_MAIL_LIMIT_HOUR: '2' } });
    try {
      const a = await accountWithInvoice(strict, 'strict');
      assert.equal((await a.mail({ to: 'pas-une-adresse' })).error?.context?.status, 400);
      for (let i = 0; i < 2; i++) assert.equal((await a.mail()).error, null);
      const r = await a.mail();
      assert.equal(r.error.context.status, 429);
      assert.match(await errorText(r), /^Limite d'envoi atteinte : 2 destinataires par heure pour un nouveau compte .* ; réessayez dans (1 h|59 min)\.$/);
      assert.equal((await outboxMessages(strict.outbox)).filter((t) => t.includes('To: <client@example.com>')).length, 2);
    } finally {
      await stopAndCheck(strict);
    }
  });
});

describe('files kept outside the data folder (TOLVANE_STORAGE_DIR)', () => {
  it('the attachment is read from the storage folder and sent', async () => {
    const a = await accountWithInvoice(srvShared, 'shared');
    await fsp.access(path.join(sharedFiles, 'document-email-attachments', a.pdfStoragePath));
    await assert.rejects(fsp.access(path.join(srvShared.dataDir, 'storage', 'document-email-attachments', a.pdfStoragePath)));
    const r = await a.mail();
    assert.equal(r.error, null, await errorText(r));
    const [mime] = (await outboxMessages(srvShared.outbox)).filter((t) => t.includes('filename="F300.pdf"'));
    assert.ok(mime.includes(Buffer.from('%PDF-1.4\n%burst\n%%EOF\n').toString('base64')));
  });

  it('the logo is read from the storage folder and printed in the PDF', async () => {
    const a = await srvShared.newUser('logo');
    const name = `${a.id}/logo-${Date.now()}.png`;
    ok(await a.client.storage.from('logos').upload(name, new Blob([goodPng(64, 48)]), { contentType: 'image/png' }));
    await fsp.access(path.join(sharedFiles, 'logos', name));
    const logoUrl = a.client.storage.from('logos').getPublicUrl(name).data.publicUrl;
    const pdf = async (profil) => {
      const res = await srvShared.fetch('/functions/v1/document-pdf', {
        method: 'POST',
        token: a.session.access_token,
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ type: 'devis', document: fx.devis({ user_id: a.id }), profil }),
      });
      assert.equal(res.status, 200);
      return Buffer.from(await res.arrayBuffer()).toString('latin1');
    };
    const images = (text) => (text.match(/\/Subtype\s*\/Image/g) ?? []).length;
    const without = await pdf(fx.profil(a.id));
    const withLogo = await pdf(fx.profil(a.id, { logo_url: logoUrl }));
    assert.equal(images(without), 0);
    assert.ok(images(withLogo) >= 1, 'an image object in the PDF');
  });
});
