// One account cannot hold everyone's writes: a request writes at most 5000
// rows, writers take turns without ever seeing "database is locked", and
// numbers a column cannot hold are the client's error, not the server's.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import * as fx from './fixtures.js';
import { ok } from './fixtures.js';
import { startServer, stopAndCheck } from './server.js';

let srv, A, B;
before(async () => {
  srv = await startServer();
  A = await srv.newUser('bulk');
  B = await srv.newUser('single');
});
after(() => stopAndCheck(srv));

async function send(who, method, path, text, prefer) {
  const headers = { 'Content-Type': 'application/json' };
  if (prefer) headers.Prefer = prefer;
  const res = await srv.fetch(`/rest/v1/${path}`, { method, token: who.session.access_token, headers, body: text });
  const body = await res.text();
  let json = null;
  try {
    json = JSON.parse(body);
  } catch {
    /* not JSON */
  }
  return { status: res.status, text: body, json, retryAfter: res.headers.get('retry-after') };
}
const count = async (who, table = 'clients') => (await who.client.from(table).select('id', { count: 'exact', head: true })).count;
const rows = (n, nom) => JSON.stringify(Array.from({ length: n }, (_, i) => ({ nom: `${nom} ${i}` })));

describe('rows per request', () => {
  it('more than 5000 rows are refused with 413, a message asking for batches, and nothing written', async () => {
    for (const [name, n, prefer] of [
      ['5001 rows', 5001],
      ['300 000 rows', 300_000],
      ['5001 rows as an upsert', 5001, 'resolution=merge-duplicates'],
    ]) {
      const res = await send(A, 'POST', 'clients', rows(n, 'Trop'), prefer);
      assert.equal(res.status, 413, `${name}: ${res.text.slice(0, 200)}`);
      assert.match(`${res.json?.message} ${res.json?.hint}`, /lots/, name);
      assert.equal(await count(A), 0, name);
    }
  });

  it('5000 rows go in at once', async () => {
    const res = await send(A, 'POST', 'clients', rows(5000, 'Lot'));
    assert.equal(res.status, 201, res.text.slice(0, 200));
    assert.equal(await count(A), 5000);
  });
});

describe('writers from two accounts at once', () => {
  it('large batches of one account and single rows of another all go in; nobody sees "database is locked"', async () => {
    const before = { A: await count(A), B: await count(B) };
    const big = Array.from({ length: 6 }, (_, k) => send(A, 'POST', 'clients', rows(5000, `Masse ${k}`)));
    const small = Array.from({ length: 40 }, (_, k) => send(B, 'POST', 'clients', JSON.stringify(fx.client({ nom: `Seul ${k}` }))));
    const results = await Promise.all([...big, ...small]);
    for (const r of results) {
      assert.doesNotMatch(r.text, /locked/i);
      // A writer that waited too long is told to come back, never left with a server failure.
      if (r.status === 503) assert.ok(r.retryAfter, 'Retry-After on 503');
      else assert.equal(r.status, 201, r.text.slice(0, 200));
    }
    const refused = results.filter((r) => r.status === 503).length;
    assert.equal(await count(A), before.A + 5000 * results.slice(0, 6).filter((r) => r.status === 201).length);
    assert.equal(await count(B), before.B + results.slice(6).filter((r) => r.status === 201).length);
    assert.equal(refused, 0, 'with 5000 rows at most per request, every writer gets its turn within the wait');
  });
});

describe('values a column cannot hold', () => {
  it('each is refused with 400, nothing is written, and the server logs no internal error', async () => {
    const draft = ok(await B.client.from('factures').insert(fx.facture()).select().single());
    const before = ok(await B.client.from('factures').select('*').order('id'));
    const f = (over) => JSON.stringify({ ...fx.facture(), ...over }).replace(/"@(.*?)@"/g, '$1');
    const attempts = [
      ['integer past int64', 'POST', 'factures', f({ situation_numero: '@9223372036854775808@' })],
      ['integer past uint64', 'POST', 'factures', f({ situation_numero: '@18446744073709551616@' })],
      ['integer as a huge real', 'POST', 'factures', f({ situation_numero: '@1e300@' })],
      ['integer as huge text', 'POST', 'factures', f({ situation_numero: '99999999999999999999' })],
      ['amount beyond a double', 'POST', 'factures', f({ sous_total_ht: '@1e400@' })],
      ['negative amount beyond a double', 'POST', 'factures', f({ total_ttc: '@-1e400@' })],
      ['update with an integer past int64', 'PATCH', `factures?id=eq.${draft.id}`, '{"situation_numero":9223372036854775808}'],
      ['update with an amount beyond a double', 'PATCH', `factures?id=eq.${draft.id}`, '{"total_tva":1e999}'],
      ['upsert with an integer past int64', 'POST', 'factures?on_conflict=id', f({ id: draft.id, numero: draft.numero, situation_numero: '@-9223372036854775809@' }), 'resolution=merge-duplicates'],
      ['filter with an integer past int64', 'PATCH', 'factures?situation_numero=eq.99999999999999999999', '{"titre":"x"}'],
      ['filter with an amount beyond a double', 'DELETE', 'factures?total_ttc=gt.1e400'],
      ['filter with not-a-number', 'GET', 'factures?sous_total_ht=lt.nan'],
    ];
    for (const [name, method, path, text, prefer] of attempts) {
      const res = await send(B, method, path, text, prefer);
      assert.equal(res.status, 400, `${name}: ${res.text.slice(0, 200)}`);
      assert.ok(res.json?.message, name);
      assert.deepEqual(ok(await B.client.from('factures').select('*').order('id')), before, name);
    }
    assert.doesNotMatch(srv.output, /internal error|rest: .* failed/);
  });
});

describe('one account writing large batches', () => {
  // Invoices of about 1.6 KB, as in a restore of a busy account.
  const invoices = (n, tag) =>
    Array.from({ length: n }, (_, i) => ({
      ...fx.facture({ notes: 'n'.repeat(500) }),
      id: fx.uuid(),
      numero: `BROUILLON-${tag}-${i.toString(36).toUpperCase().padStart(5, '0')}`,
    }));
  const upsert = 'resolution=merge-duplicates';

  it('a batch past the write budget is refused with 413 and a French message, whether its length is announced or not; nothing is written', async () => {
    const body = JSON.stringify(invoices(5000, 'TROP'));
    assert.ok(body.length > 7.5e6);
    const announced = await send(A, 'POST', 'factures?on_conflict=id', body, upsert);
    const chunked = await srv.raw({
      method: 'POST',
      path: '/rest/v1/factures?on_conflict=id',
      headers: { apikey: srv.anonKey, Authorization: `Bearer ${A.session.access_token}`, 'Content-Type': 'application/json', Prefer: upsert, 'Transfer-Encoding': 'chunked' },
      body,
    });
    for (const [name, res] of [['announced', announced], ['chunked', chunked]]) {
      assert.equal(res.status, 413, `${name}: ${res.text.slice(0, 200)}`);
      assert.match(res.json?.message, /Requête trop volumineuse pour une seule écriture \(1 Mo au plus\)/, name);
      assert.match(res.json?.hint, /Envoyez les lignes par lots plus petits/, name);
    }
    assert.equal(await count(A, 'factures'), 0);
  });

  it("three connections upserting batches as large as allowed: another account's single-row inserts stay under 0.5 s", async () => {
    const batch = JSON.stringify(invoices(600, 'MASSE'));
    assert.ok(batch.length > 0.9e6 && batch.length < 1024 * 1024, `${batch.length} bytes`);
    let writing = true;
    const bulk = [];
    const writer = async () => {
      while (writing) bulk.push(await send(A, 'POST', 'factures?on_conflict=id', batch, upsert));
    };
    const writers = [writer(), writer(), writer()];
    await new Promise((r) => setTimeout(r, 300));
    const waits = [];
    try {
      for (let i = 0; i < 20; i++) {
        const started = performance.now();
        const res = await send(B, 'POST', 'clients', JSON.stringify(fx.client({ nom: `Seul pendant la masse ${i}` })));
        waits.push(performance.now() - started);
        assert.equal(res.status, 201, res.text.slice(0, 200));
      }
    } finally {
      writing = false;
      await Promise.all(writers);
    }
    for (const r of bulk) assert.equal(r.status, 201, r.text.slice(0, 200));
    assert.ok(bulk.length >= 3, `${bulk.length} large batches written meanwhile`);
    const p95 = [...waits].sort((x, y) => x - y)[Math.ceil(waits.length * 0.95) - 1];
    assert.ok(p95 < 500, `p95 ${p95.toFixed(0)} ms (all: ${waits.map((w) => w.toFixed(0)).join(', ')})`);
  });
});
