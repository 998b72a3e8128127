// Two servers on one PostgreSQL database behind nginx: whichever server a
// request reaches, it sees the same accounts, rows, numbers and files.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import * as fx from '../api/fixtures.js';
import { ok } from '../api/fixtures.js';
import { clientAt, startServer, stopAndCheck } from '../api/server.js';
import { startNginx } from './nginx.js';

let a, b, lb;

before(async () => {
  a = await startServer();
  b = await startServer({ shareWith: a });
  lb = await startNginx([a.url, b.url]);
});

after(async () => {
  await lb?.stop();
  await stopAndCheck(b);
  await stopAndCheck(a);
});

// A client of server `srv` (or the balancer) holding the session of `u`.
async function as(u, url) {
  const c = clientAt(url, a.anonKey);
  ok(await c.auth.setSession({ access_token: u.session.access_token, refresh_token: u.session.refresh_token }));
  return c;
}

const served = (srv, what) => srv.output.split('\n').filter((l) => l.includes(what)).length;

describe('two servers, one database', () => {
  it('an account made on one server works on the other and through the balancer', async () => {
    const u = await a.newUser('multi');
    const viaB = await as(u, b.url);
    const row = ok(await viaB.from('clients').insert(fx.client({ nom: 'Par B' })).select().single());
    assert.equal(ok(await u.client.from('clients').select('nom').eq('id', row.id).single()).nom, 'Par B');

    const viaLb = clientAt(lb.url, a.anonKey);
    ok(await viaLb.auth.signInWithPassword({ email: u.email, password: u.password }));
    const before = [served(a, 'GET /rest/v1/clients'), served(b, 'GET /rest/v1/clients')];
    for (let i = 0; i < 8; i++) assert.deepEqual(ok(await viaLb.from('clients').select('id, nom')), [{ id: row.id, nom: 'Par B' }]);
    // Round robin: both servers answered some of the reads.
    assert.ok(served(a, 'GET /rest/v1/clients') > before[0], 'server A served none of the reads');
    assert.ok(served(b, 'GET /rest/v1/clients') > before[1], 'server B served none of the reads');
  });

  it('numbers asked from both servers at once are all different, with no gap', async () => {
    const u = await a.newUser('numbers');
    const clients = [u.client, await as(u, b.url), clientAt(lb.url, a.anonKey)];
    ok(await clients[2].auth.setSession(u.session));
    const asked = Array.from({ length: 90 }, (_, i) =>
      clients[i % 3].rpc('next_numero', { p_user_id: u.id, p_cle: 'factures:2026', p_prefix: 'F' }).then(ok),
    );
    const got = (await Promise.all(asked)).map(Number).sort((x, y) => x - y);
    assert.deepEqual(got, Array.from({ length: 90 }, (_, i) => i + 1));
    assert.deepEqual(ok(await clients[1].from('compteurs').select('valeur').eq('cle', 'factures:2026').single()), { valeur: 90 });

    // One number taken from both servers at the same moment: one wins, the
    // other is told the number is taken.
    const client = ok(await u.client.from('clients').insert(fx.client()).select('id').single());
    const results = await Promise.all(
      clients.slice(0, 2).map((c) => c.from('factures').insert(fx.facture({ client_id: client.id, numero: 'F2026-0091' })).select('id')),
    );
    const refused = results.filter((r) => r.error);
    assert.equal(refused.length, 1, JSON.stringify(results));
    assert.equal(refused[0].error.code, '23505');
    assert.match(refused[0].error.message, /numero/);
  });

  it('a session refreshed on one server is valid on the other, and its old token is refused there', async () => {
    const u = await a.newUser('refresh');
    const first = ok(await clientAt(a.url, a.anonKey).auth.refreshSession({ refresh_token: u.session.refresh_token })).session;
    assert.notEqual(first.refresh_token, u.session.refresh_token);
    const onB = clientAt(b.url, a.anonKey);
    assert.equal(ok(await onB.auth.getUser(first.access_token)).user.id, u.id);
    const second = ok(await onB.auth.refreshSession({ refresh_token: first.refresh_token })).session;
    assert.equal(ok(await clientAt(a.url, a.anonKey).auth.getUser(second.access_token)).user.id, u.id);
    const reused = await clientAt(b.url, a.anonKey).auth.refreshSession({ refresh_token: u.session.refresh_token });
    assert.equal(reused.data.session, null);
    assert.ok(reused.error);
  });

  it('signing out on one server ends the session on the other within seconds', async () => {
    const u = await a.newUser('signout');
    const viaB = await as(u, b.url);
    ok(await viaB.from('clients').select('id'));
    ok(await u.client.auth.signOut());
    const deadline = Date.now() + 10000;
    let res;
    do {
      res = await viaB.from('clients').select('id');
      if (res.error) break;
      await new Promise((r) => setTimeout(r, 250));
    } while (Date.now() < deadline);
    assert.equal(res.status, 401, JSON.stringify(res));
  });

  it('a file stored through one server is read and removed through the other', async () => {
    const u = await a.newUser('files');
    const viaB = await as(u, b.url);
    const path = `${u.id}/doc/${Date.now()}-F1.pdf`;
    const bytes = Buffer.from('%PDF-1.4\n%shared\n%%EOF\n');
    const bucket = 'document-email-attachments';
    ok(await u.client.storage.from(bucket).upload(path, new Blob([bytes]), { contentType: 'application/pdf', upsert: false }));
    assert.deepEqual(Buffer.from(await ok(await viaB.storage.from(bucket).download(path)).arrayBuffer()), bytes);
    const again = await viaB.storage.from(bucket).upload(path, new Blob([bytes]), { contentType: 'application/pdf', upsert: false });
    assert.ok(again.error, 'the name is taken on every server');
    ok(await viaB.storage.from(bucket).remove([path]));
    const gone = await u.client.storage.from(bucket).download(path);
    assert.ok(gone.error, 'removed for every server');
  });
});
