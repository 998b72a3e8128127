// Suppliers' invoices of purchases: a private bucket where each account writes and
// reads its own folder only, with the size limit of the attachments.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { ok } from './fixtures.js';
import { startServer, stopAndCheck } from './server.js';

const BUCKET = 'justificatifs-achats';
let srv, alice, bob;
before(async () => {
  srv = await startServer();
  alice = await srv.newUser('achats-a');
  bob = await srv.newUser('achats-b');
});
after(() => stopAndCheck(srv));

const pdf = Buffer.from('%PDF-1.4\n%facture fournisseur\n%%EOF\n');

describe(`${BUCKET} bucket`, () => {
  it('is private, listed with the size limit of the attachments', async () => {
    const bucket = ok(await alice.client.storage.getBucket(BUCKET));
    assert.equal(bucket.public, false);
    assert.equal(bucket.file_size_limit, 20 * 1024 * 1024);
  });

  it("the owner stores, lists, reads and removes a purchase's file; others see nothing", async () => {
    const files = alice.client.storage.from(BUCKET);
    const path = `${alice.id}/achat-1/facture.pdf`;
    ok(await files.upload(path, new Blob([pdf]), { contentType: 'application/pdf', upsert: false }));
    assert.deepEqual(ok(await files.list(`${alice.id}/achat-1`)).map((f) => f.name), ['facture.pdf']);
    assert.deepEqual(ok(await files.list(alice.id)).map((f) => [f.name, f.id]), [['achat-1', null]]);
    assert.deepEqual(Buffer.from(await ok(await files.download(path)).arrayBuffer()), pdf);

    const theirs = bob.client.storage.from(BUCKET);
    const read = await theirs.download(path);
    assert.ok(read.error, 'another account cannot read it');
    assert.deepEqual(ok(await theirs.list(alice.id)), []);
    const planted = await theirs.upload(`${alice.id}/achat-1/autre.pdf`, new Blob([pdf]), { contentType: 'application/pdf' });
    assert.ok(planted.error, "no upload into another account's folder");
    const anonymous = await fetch(`${srv.url}/storage/v1/object/public/${BUCKET}/${path}`);
    assert.ok(anonymous.status >= 400, `public address answers ${anonymous.status}`);

    ok(await files.remove([path]));
    assert.deepEqual(ok(await files.list(`${alice.id}/achat-1`)), []);
  });

  it('a file above 20 MiB is refused and not stored', async () => {
    const files = alice.client.storage.from(BUCKET);
    const path = `${alice.id}/achat-2/scan.png`;
    const big = await files.upload(path, new Blob([Buffer.alloc(20 * 1024 * 1024 + 1)]), { contentType: 'image/png' });
    assert.ok(big.error);
    assert.equal(String(big.error.statusCode ?? big.error.status), '413');
    assert.deepEqual(ok(await files.list(`${alice.id}/achat-2`)), []);
  });
});
