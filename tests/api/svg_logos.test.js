// SVG logos sent to hold the server: refused at once by the check, or drawn
// in a child process that stops at its deadline, a few at a time. Meanwhile
// /health and another user's reads are answered and the server's memory
// stays where it was. An ordinary SVG logo is still stored and printed.
import assert from 'node:assert/strict';
import fsp from 'node:fs/promises';
import { after, before, describe, it } from 'node:test';
import { dimensions, PNG_SIGNATURE } from './broken_images.js';
import * as fx from './fixtures.js';
import { goodSvg, hostile, nestedUses, slowDashes } from './hostile_svgs.js';
import { startServer, stopAndCheck } from './server.js';

let srv, owner, other;
before(async () => {
  srv = await startServer({ env: { TOLVANE_WORKERS: '4', TOLVANE_SVG_SECONDS: '2' } });
  owner = await srv.newUser('svg');
  other = await srv.newUser('voisin');
  const { error } = await other.client.from('clients').insert(fx.client({ nom: 'Martin' }));
  assert.equal(error, null);
});
after(() => stopAndCheck(srv));

const upload = (name, bytes) =>
  srv.fetch(`/storage/v1/object/logos/${owner.id}/${name}`, {
    method: 'POST',
    token: owner.session.access_token,
    headers: { 'Content-Type': 'image/svg+xml', 'x-upsert': 'false' },
    body: bytes,
  });

const publicUrl = (name) => owner.client.storage.from('logos').getPublicUrl(`${owner.id}/${name}`).data.publicUrl;

async function timed(work) {
  const start = performance.now();
  const result = await work();
  return { ms: performance.now() - start, result };
}

async function residentMb(pid) {
  const status = await fsp.readFile(`/proc/${pid}/status`, 'utf8');
  return Number(/VmRSS:\s+(\d+) kB/.exec(status)[1]) / 1024;
}

describe('SVG logos', () => {
  it('hostile drawings are refused at once with the reason, nothing stored', async () => {
    for (const c of hostile()) {
      const { ms, result: res } = await timed(() => upload(`${c.name}.svg`, c.bytes));
      const body = await res.json();
      assert.equal(res.status, 400, `${c.name}: ${JSON.stringify(body)}`);
      assert.equal(body.error, 'InvalidImage');
      assert.match(body.message, /^Logo refusé : /, c.name);
      assert.match(body.message, c.reason, c.name);
      assert.ok(ms < 1000, `${c.name} took ${ms} ms`);
      assert.equal((await fetch(publicUrl(`${c.name}.svg`))).status, 404);
    }
  });

  it('an ordinary SVG logo is stored as a PNG at print size and printed', async () => {
    const res = await upload('logo.svg', goodSvg());
    assert.equal(res.status, 200, await res.text());
    const stored = await fetch(publicUrl('logo.svg'));
    assert.equal(stored.headers.get('content-type'), 'image/png');
    const png = Buffer.from(await stored.arrayBuffer());
    assert.ok(png.subarray(0, 8).equals(PNG_SIGNATURE));
    assert.deepEqual(dimensions(png), [1200, 600]);

    const pdf = async (logo_url) => {
      const r = await srv.fetch('/functions/v1/document-pdf', {
        method: 'POST',
        token: owner.session.access_token,
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ type: 'devis', document: fx.devis({ user_id: owner.id }), profil: fx.profil(owner.id, { logo_url }) }),
      });
      assert.equal(r.status, 200);
      return Buffer.from(await r.arrayBuffer()).toString('latin1');
    };
    assert.match(await pdf(publicUrl('logo.svg')), /\/Subtype \/Image/);
    assert.doesNotMatch(await pdf(''), /\/Subtype \/Image/);
  });

  it('while four slow and four hostile uploads run, others are served within 1 s and memory stays bounded', async () => {
    const before = await residentMb(srv.pid);
    let running = true;
    const latencies = { health: [], read: [] };
    let peak = before;
    const probe = (async () => {
      while (running) {
        const h = await timed(() => fetch(`${srv.url}/health`).then((r) => r.status));
        assert.equal(h.result, 200);
        latencies.health.push(h.ms);
        const r = await timed(() => other.client.from('clients').select('nom'));
        assert.equal(r.result.error, null);
        assert.deepEqual(r.result.data, [{ nom: 'Martin' }]);
        latencies.read.push(r.ms);
        peak = Math.max(peak, await residentMb(srv.pid));
        await new Promise((resolve) => setTimeout(resolve, 50));
      }
    })();

    const { ms, result: answers } = await timed(() =>
      Promise.all([
        ...Array.from({ length: 4 }, (_, i) => upload(`slow-${i}.svg`, slowDashes())),
        ...Array.from({ length: 4 }, (_, i) => upload(`blur-${i}.svg`, nestedUses())),
      ].map(async (p) => {
        const r = await p;
        return { status: r.status, message: (await r.json()).message };
      })),
    );
    running = false;
    await probe;

    // Two drawings at a time, stopped at their deadline; the others refused at once.
    const slow = answers.slice(0, 4);
    assert.ok(slow.every((a) => a.status === 400 || a.status === 503), JSON.stringify(slow));
    assert.ok(slow.filter((a) => a.status === 400).every((a) => /trop de calcul \(plus de 2 secondes\)/.test(a.message)));
    assert.ok(slow.filter((a) => a.status === 503).every((a) => /Réessayez dans un instant/.test(a.message)));
    assert.ok(slow.some((a) => a.status === 400), JSON.stringify(slow));
    assert.ok(answers.slice(4).every((a) => a.status === 400 && /filtre/.test(a.message)));
    assert.ok(ms < 7000, `uploads answered after ${ms} ms`);

    assert.ok(latencies.health.length >= 3, `${latencies.health.length} probes`);
    assert.ok(Math.max(...latencies.health) < 1000, `/health: ${latencies.health.map(Math.round)}`);
    assert.ok(Math.max(...latencies.read) < 1000, `read: ${latencies.read.map(Math.round)}`);
    assert.ok(peak < 300, `server resident memory ${before.toFixed(0)} → ${peak.toFixed(0)} MB`);
    console.log(`# resident ${before.toFixed(0)} → ${peak.toFixed(0)} MB; /health ≤ ${Math.max(...latencies.health).toFixed(0)} ms, read ≤ ${Math.max(...latencies.read).toFixed(0)} ms, ${latencies.health.length} probes`);

    // The slots are free again.
    const res = await upload('after.svg', goodSvg());
    assert.equal(res.status, 200, await res.text());
  });
});
