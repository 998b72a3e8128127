import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import fs from 'node:fs';
import { ok } from './fixtures.js';
import { startServer, stopAndCheck } from './server.js';

let srv, u;
before(async () => {
  srv = await startServer();
  u = await srv.newUser('files');
});
after(() => stopAndCheck(srv));

const jpeg = fs.readFileSync(new URL('../../engine/testdata/logo.jpg', import.meta.url));
// A logo is kept re-encoded: a JPEG still, never the bytes sent.
const isJpeg = (b) => b.readUInt16BE(0) === 0xffd8 && b.readUInt16BE(b.length - 2) === 0xffd9;

describe('logos bucket', () => {
  it('an upload keeps its content type and is served at its public address', async () => {
    const path = `${u.id}/logo-${Date.now()}.jpg`;
    const up = ok(await u.client.storage.from('logos').upload(path, new Blob([jpeg], { type: 'image/jpeg' }), { contentType: 'image/jpeg', upsert: false }));
    assert.equal(up.path, path);
    const { publicUrl } = u.client.storage.from('logos').getPublicUrl(path).data;
    assert.equal(publicUrl, `${srv.url}/storage/v1/object/public/logos/${path}`);
    const res = await fetch(publicUrl);
    assert.equal(res.status, 200);
    assert.match(res.headers.get('content-type'), /^image\/jpeg/);
    assert.ok(isJpeg(Buffer.from(await res.arrayBuffer())));
  });

  it('a second upload to the same path is refused and the first file stays', async () => {
    const path = `${u.id}/logo-${Date.now()}.png`;
    ok(await u.client.storage.from('logos').upload(path, new Blob([jpeg], { type: 'image/jpeg' }), { contentType: 'image/jpeg', upsert: false }));
    const url = u.client.storage.from('logos').getPublicUrl(path).data.publicUrl;
    const first = Buffer.from(await (await fetch(url)).arrayBuffer());
    const again = await u.client.storage.from('logos').upload(path, new Blob([fs.readFileSync(new URL('../../engine/testdata/logo.png', import.meta.url))]), { contentType: 'image/png', upsert: false });
    assert.ok(again.error, 'refused');
    assert.ok(again.error.status >= 400 && again.error.status < 500, `status ${again.error.status}`);
    const res = await fetch(url);
    assert.ok(isJpeg(first));
    assert.deepEqual(Buffer.from(await res.arrayBuffer()), first);
  });

  it('a missing file has no public content', async () => {
    const res = await fetch(u.client.storage.from('logos').getPublicUrl(`${u.id}/nothing.png`).data.publicUrl);
    assert.ok(res.status === 404 || res.status === 400, `status ${res.status}`);
  });
});

describe('document-email-attachments bucket', () => {
  it('the owner uploads a PDF and reads it back with the session', async () => {
    const path = `${u.id}/doc-1/${Date.now()}-F261.pdf`;
    const bytes = Buffer.from('%PDF-1.4\n%owner\n%%EOF\n');
    ok(await u.client.storage.from('document-email-attachments').upload(path, new Blob([bytes]), { contentType: 'application/pdf', upsert: false }));
    const blob = ok(await u.client.storage.from('document-email-attachments').download(path));
    assert.deepEqual(Buffer.from(await blob.arrayBuffer()), bytes);
    const again = await u.client.storage
      .from('document-email-attachments')
      .upload(path, new Blob([Buffer.from('x')]), { contentType: 'application/pdf', upsert: false });
    assert.ok(again.error, 'no overwrite');
  });

  it('an unknown bucket is refused', async () => {
    const res = await u.client.storage.from('pas-un-bucket').upload(`${u.id}/x.txt`, new Blob([Buffer.from('x')]), { contentType: 'text/plain' });
    assert.ok(res.error);
    assert.ok(res.error.status >= 400 && res.error.status < 500, `status ${res.error.status}`);
  });
});
