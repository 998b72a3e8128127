// Logos are untrusted files: each picture of the corpus is either refused at
// upload with a message, or stored re-encoded at print size; then quotes and
// invoices are drawn with it, and with the same bytes left raw in storage as
// a logo sent before uploads were checked. The server must answer throughout.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import fsp from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { fileURLToPath } from 'node:url';
import { corpus, dimensions, PNG_SIGNATURE } from './broken_images.js';
import * as fx from './fixtures.js';
import { startServer, stopAndCheck } from './server.js';

const testdata = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..', 'engine', 'testdata');

let srv, u;
before(async () => {
  srv = await startServer();
  u = await srv.newUser('logos');
});
after(() => stopAndCheck(srv));

const publicUrl = (name) => u.client.storage.from('logos').getPublicUrl(name).data.publicUrl;

async function render(fn, logoUrl) {
  const body =
    fn === 'document-pdf'
      ? { type: 'devis', document: fx.devis({ user_id: u.id }), profil: fx.profil(u.id, { logo_url: logoUrl }) }
      : {
          document: fx.facture({
            user_id: u.id,
            statut: 'emise',
            client: { id: 'c1', nom: 'Durand', prenom: 'Paul', adresse: "3 place de l'Essai", code_postal: '69002', ville: 'Lyon' },
          }),
          profil: fx.profil(u.id, { logo_url: logoUrl }),
        };
  const res = await srv.fetch(`/functions/v1/${fn}`, {
    method: 'POST',
    token: u.session.access_token,
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(body),
  });
  const bytes = Buffer.from(await res.arrayBuffer());
  return { status: res.status, bytes };
}

async function healthy() {
  const res = await fetch(`${srv.url}/health`);
  assert.equal(res.status, 200);
  assert.equal((await res.json()).status, 'ok');
}

const upload = (name, bytes, type) =>
  srv.fetch(`/storage/v1/object/logos/${name}`, {
    method: 'POST',
    token: u.session.access_token,
    headers: { 'Content-Type': type, 'x-upsert': 'false' },
    body: bytes,
  });

describe('logo pictures', () => {
  const cases = [
    ...corpus(),
    ...['png', 'jpg', 'webp'].map((ext) => ({
      name: `testdata-${ext}`,
      bytes: fs.readFileSync(path.join(testdata, `logo.${ext}`)),
      expect: ext === 'jpg' ? 'jpeg' : 'png',
    })),
  ];

  for (const c of cases) {
    it(`${c.name}: ${c.expect === 'refused' ? 'refused with a message' : `stored as ${c.expect}`}, documents still drawn`, async () => {
      const name = `${u.id}/logo-${c.name}.png`;
      const res = await upload(name, c.bytes, 'image/png');
      const text = await res.text();
      const stored = await fetch(publicUrl(name));
      if (c.expect === 'refused') {
        assert.equal(res.status, 400, text.slice(0, 300));
        const { message, error } = JSON.parse(text);
        assert.equal(error, 'InvalidImage');
        assert.match(message, /^Logo refusé(\. (Image|Logo SVG|Format)| : le dessin)/);
        assert.equal(stored.status, 404);
      } else {
        assert.equal(res.status, 200, text.slice(0, 300));
        assert.equal(stored.status, 200);
        assert.equal(stored.headers.get('content-type'), `image/${c.expect}`);
        const bytes = Buffer.from(await stored.arrayBuffer());
        if (c.expect === 'png') assert.ok(bytes.subarray(0, 8).equals(PNG_SIGNATURE));
        else assert.equal(bytes.readUInt16BE(0), 0xffd8);
        const [w, h] = dimensions(bytes);
        assert.ok(w > 0 && h > 0 && Math.max(w, h) <= 1200, `${w}×${h}`);
        if (c.side) assert.equal(Math.max(w, h), c.side);
        if (c.expect === 'png') assert.ok([2, 6].includes(bytes[25]) && bytes[24] === 8, 'RGB or RGBA, 8 bits');
      }

      // The same bytes left as sent, like a logo stored before uploads were checked.
      const legacy = `${u.id}/raw-${c.name}.png`;
      await fsp.mkdir(path.join(srv.dataDir, 'storage', 'logos', u.id), { recursive: true });
      await fsp.writeFile(path.join(srv.dataDir, 'storage', 'logos', legacy), c.bytes);
      for (const url of [publicUrl(name), publicUrl(legacy)]) {
        for (const fn of ['document-pdf', 'facturx-pdf']) {
          const r = await render(fn, url);
          assert.equal(r.status, 200, `${fn} ${url}: ${r.bytes.toString().slice(0, 300)}`);
          assert.equal(r.bytes.subarray(0, 5).toString(), '%PDF-');
        }
      }
      await healthy();
    });
  }
});
