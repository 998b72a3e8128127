// Hostile or broken requests, sent with plain HTTP: each one is refused
// cleanly, leaks nothing, writes nothing, and the server keeps serving.
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import { after, before, describe, it } from 'node:test';
import * as fx from './fixtures.js';
import { ok } from './fixtures.js';
import { decodeJwt, makeJwt, randomAlnum, startServer, stopAndCheck } from './server.js';

let srv, A, B, tokenB;
const secretName = `Secret ${randomAlnum(8)}`;
before(async () => {
  srv = await startServer();
  A = await srv.newUser('victim');
  B = await srv.newUser('attacker');
  ok(await A.client.from('clients').insert(fx.client({ nom: secretName, email: A.email })));
  ok(await B.client.from('clients').insert(fx.client({ nom: 'Client de B' })));
  tokenB = B.session.access_token;
});
after(() => stopAndCheck(srv));

const messageOf = (j) => (j && (j.message ?? j.msg ?? j.error_description ?? j.error)) || '';
const json = { 'Content-Type': 'application/json' };
const countOf = async (u, table = 'clients') => ok(await u.client.from(table).select('id')).length;

describe('malformed JSON', () => {
  const cases = [
    ['insert', 'POST', '/rest/v1/clients', '{"nom": "x",'],
    ['update', 'PATCH', '/rest/v1/clients?nom=eq.Client%20de%20B', 'nom=Pirate'],
    ['rpc', 'POST', '/rest/v1/rpc/next_numero', '{"p_cle": '],
    ['sign-in', 'POST', '/auth/v1/token?grant_type=password', '{"email":'],
    ['sign-up', 'POST', '/auth/v1/signup', '[[['],
  ];
  for (const [name, method, path, body] of cases) {
    it(`${name}: 400 with a message`, async () => {
      const res = await srv.fetch(path, { method, token: tokenB, headers: json, body });
      const text = await res.text();
      assert.equal(res.status, 400, text);
      let j = null;
      assert.doesNotThrow(() => (j = JSON.parse(text)), `a JSON error body: ${text}`);
      assert.ok(messageOf(j).length > 0, text);
    });
  }

  it('nothing was changed', async () => {
    assert.deepEqual(ok(await B.client.from('clients').select('nom')), [{ nom: 'Client de B' }]);
  });
});

describe('quotes, semicolons and SQL in the query string', () => {
  const q = (params) => params.map(([k, v]) => `${encodeURIComponent(k)}=${encodeURIComponent(v)}`).join('&');
  const cases = [
    [['nom', "eq.x' OR '1'='1"]],
    [['nom', "eq.x') OR 1=1--"]],
    [['nom', 'eq.x";DROP TABLE clients;--']],
    [['id', 'in.(1);DROP TABLE clients']],
    [['id', 'in.(1) OR 1=1)']],
    [['nom', 'like.*']],
    [['nom', `eq.${secretName}`]],
    [['user_id', `eq.${crypto.randomUUID()}`]],
    [['user_id', 'neq.00000000-0000-0000-0000-000000000000']],
    [['or', '(nom.eq.x,user_id.neq.x)']],
    [['order', 'nom;DROP TABLE clients']],
    [['order', 'nom.desc,(select 1)']],
    [['select', 'nom,(select email from auth_users)']],
    [['select', '*'], ['nom); DROP TABLE clients;--', 'eq.x']],
    [['select', 'nom'], ['limit', '1;DROP TABLE clients']],
  ];
  for (const params of cases) {
    const query = q(params);
    it(`GET /rest/v1/clients?${decodeURIComponent(query)}: refused or B's rows only`, async () => {
      const res = await srv.fetch(`/rest/v1/clients?${query}`, { token: tokenB });
      const text = await res.text();
      assert.ok(res.status === 400 || res.status === 200, `status ${res.status}: ${text.slice(0, 300)}`);
      for (const leak of [secretName, A.id, A.email]) assert.ok(!text.includes(leak), `leaks ${leak}: ${text.slice(0, 300)}`);
      if (res.status === 200) {
        const rows = JSON.parse(text);
        assert.ok(Array.isArray(rows));
        assert.ok(rows.every((r) => !('user_id' in r) || r.user_id === B.id));
      } else assert.ok(messageOf(JSON.parse(text)).length > 0);
    });
  }

  const writes = [
    ['a column name with SQL in an insert', 'POST', '/rest/v1/clients', JSON.stringify({ 'nom") VALUES (1);--': 'x' })],
    ['SQL in the columns parameter', 'POST', `/rest/v1/clients?columns=${encodeURIComponent('"nom") SELECT 1;--')}`, '{"nom":"x"}'],
    ['SQL in on_conflict', 'POST', `/rest/v1/clients?on_conflict=${encodeURIComponent('id; DROP TABLE clients')}`, '{"nom":"x"}'],
  ];
  for (const [name, method, path, body] of writes) {
    it(`${name}: 400`, async () => {
      const res = await srv.fetch(path, {
        method,
        token: tokenB,
        headers: { ...json, Prefer: 'resolution=merge-duplicates' },
        body,
      });
      assert.equal(res.status, 400, await res.text());
    });
  }

  it('values with quotes are stored and matched literally', async () => {
    const nom = "O'Brien'); DROP TABLE clients;--";
    ok(await B.client.from('clients').insert(fx.client({ nom })));
    assert.deepEqual(ok(await B.client.from('clients').select('nom').eq('nom', nom)), [{ nom }]);
    const cle = "x'); DELETE FROM compteurs;--";
    const n = ok(await B.client.rpc('next_numero', { p_user_id: B.id, p_cle: cle, p_prefix: "'; --" }));
    assert.match(String(n), /1$/);
    assert.deepEqual(ok(await B.client.from('compteurs').select('cle, valeur').eq('cle', cle)), [{ cle, valeur: 1 }]);
  });

  it('every table and row is still there', async () => {
    assert.deepEqual(ok(await A.client.from('clients').select('nom')), [{ nom: secretName }]);
    assert.equal(await countOf(B), 2);
  });
});

describe('limits', () => {
  it('a 20 MB body is refused with 413 and nothing is written', async () => {
    const marker = `Big ${randomAlnum(8)}`;
    const row = JSON.stringify({ nom: marker, notes: 'x'.repeat(1000) });
    const body = `[${Array.from({ length: 20 * 1024 }, () => row).join(',')}]`;
    assert.ok(body.length > 20e6);
    const res = await srv.raw({
      method: 'POST',
      path: '/rest/v1/clients',
      headers: { apikey: srv.anonKey, Authorization: `Bearer ${tokenB}`, ...json, 'Content-Length': Buffer.byteLength(body) },
      body,
    });
    assert.equal(res.status, 413, res.text.slice(0, 300));
    assert.deepEqual(ok(await B.client.from('clients').select('id').eq('nom', marker)), []);
  });

  it('a 20 MB logo is refused with 413 and not stored', async () => {
    const path = `${B.id}/logo-huge.png`;
    const res = await srv.fetch(`/storage/v1/object/logos/${path}`, {
      method: 'POST',
      token: tokenB,
      headers: { 'Content-Type': 'image/png', 'x-upsert': 'false' },
      body: Buffer.alloc(20 * 1024 * 1024),
    });
    const text = await res.text();
    assert.equal(res.status, 413, text.slice(0, 300));
    assert.ok(messageOf(JSON.parse(text)).length > 0);
    assert.equal((await fetch(`${srv.url}/storage/v1/object/public/logos/${path}`)).status, 404);
  });

  it('JSON nested 100 000 deep is refused with a message', async () => {
    const body = `{"nom":"Deep","notes":"x","adresse":${'['.repeat(100000)}${']'.repeat(100000)}}`;
    const res = await srv.fetch('/rest/v1/clients', { method: 'POST', token: tokenB, headers: json, body });
    const text = await res.text();
    assert.ok(res.status === 400 || res.status === 413, `status ${res.status}`);
    assert.ok(messageOf(JSON.parse(text)).length > 0, text.slice(0, 300));
    assert.deepEqual(ok(await B.client.from('clients').select('id').eq('nom', 'Deep')), []);
  });

  it('a query string of 1 MB is refused with a client error', async () => {
    const res = await srv.fetch(`/rest/v1/clients?nom=in.(${'x,'.repeat(500000)}x)`, { token: tokenB });
    assert.ok(res.status >= 400 && res.status < 500, `status ${res.status}`);
  });
});

describe('keys and tokens', () => {
  const readClients = (headers) => srv.fetch('/rest/v1/clients?select=nom', { apikey: null, headers });

  const keyCases = [
    ['GET /rest/v1/clients', '/rest/v1/clients', {}],
    ['POST /rest/v1/rpc/is_admin', '/rest/v1/rpc/is_admin', { method: 'POST', headers: json, body: '{}' }],
    ['GET /auth/v1/user', '/auth/v1/user', {}],
    ['POST /auth/v1/token', '/auth/v1/token?grant_type=password', { method: 'POST', headers: json, body: '{}', noToken: true }],
    ['POST /storage/v1/object/logos/…', null, { method: 'POST', headers: { 'Content-Type': 'image/png' }, body: 'png' }],
  ];
  for (const [name, path, { noToken, headers = {}, ...init }] of keyCases) {
    for (const [label, apikey] of [
      ['without apikey', null],
      ['with a wrong apikey', `sb_publishable_${randomAlnum(31)}`],
    ]) {
      it(`${name} ${label}: 401`, async () => {
        const p = path ?? `/storage/v1/object/logos/${B.id}/nokey-${randomAlnum(6)}.png`;
        const res = await srv.fetch(p, { apikey, token: noToken ? undefined : tokenB, headers, ...init });
        assert.equal(res.status, 401, await res.text());
      });
    }
  }

  const noTokenCases = [
    ['select', 'GET', '/rest/v1/clients', undefined],
    ['insert', 'POST', '/rest/v1/clients', JSON.stringify({ nom: 'Anonyme' })],
    ['update', 'PATCH', '/rest/v1/clients?nom=eq.Client%20de%20B', JSON.stringify({ nom: 'Anonyme' })],
    ['delete', 'DELETE', '/rest/v1/clients?nom=eq.Client%20de%20B', undefined],
    ['rpc', 'POST', '/rest/v1/rpc/next_numero', () => JSON.stringify({ p_user_id: B.id, p_cle: 'x', p_prefix: 'F' })],
  ];
  for (const [name, method, path, body] of noTokenCases) {
    for (const [label, authorization] of [
      ['without a token', undefined],
      ['with the publishable key as token', () => `Bearer ${srv.anonKey}`],
    ]) {
      it(`${name} ${label}: 401`, async () => {
        const headers = { ...json };
        if (authorization) headers.Authorization = authorization();
        const res = await srv.fetch(path, { method, headers, body: typeof body === 'function' ? body() : body });
        const text = await res.text();
        assert.equal(res.status, 401, text);
        assert.ok(messageOf(JSON.parse(text)).length > 0);
      });
    }
  }

  it('storage without a token: no private read, no write', async () => {
    const down = await srv.fetch(`/storage/v1/object/document-email-attachments/${B.id}/x.pdf`);
    assert.ok(down.status >= 400 && down.status < 500, `download status ${down.status}`);
    const path = `${B.id}/anon-${randomAlnum(6)}.png`;
    const up = await srv.fetch(`/storage/v1/object/logos/${path}`, { method: 'POST', headers: { 'Content-Type': 'image/png' }, body: 'png' });
    assert.ok(up.status >= 400 && up.status < 500, `upload status ${up.status}`);
    assert.notEqual((await fetch(`${srv.url}/storage/v1/object/public/logos/${path}`)).status, 200);
  });

  it('after all that, nothing was written without a user', async () => {
    assert.deepEqual(ok(await B.client.from('clients').select('nom').eq('nom', 'Anonyme')), []);
    assert.equal(ok(await B.client.from('clients').select('nom').eq('nom', 'Client de B')).length, 1);
    assert.deepEqual(ok(await B.client.from('compteurs').select('*').eq('cle', 'x')), []);
  });

  describe('tokens the server did not sign', () => {
    const now = () => Math.floor(Date.now() / 1000);
    const claims = () => {
      const { payload } = decodeJwt(tokenB);
      return { ...payload, iat: now(), exp: now() + 600 };
    };
    const tamper = () => {
      const [h, , s] = tokenB.split('.');
      const p = Buffer.from(JSON.stringify({ ...decodeJwt(tokenB).payload, sub: A.id, email: A.email })).toString('base64url');
      return `${h}.${p}.${s}`;
    };

    it('a token signed with the server secret is accepted (control)', async () => {
      const res = await readClients({ apikey: srv.anonKey, Authorization: `Bearer ${makeJwt(claims(), { secret: srv.jwtSecret })}` });
      assert.equal(res.status, 200);
      assert.ok((await res.json()).some((r) => r.nom === 'Client de B'));
    });

    const forged = [
      ['signed with another secret', () => makeJwt(claims(), { secret: crypto.randomBytes(32).toString('hex') })],
      ['expired', () => makeJwt({ ...claims(), iat: now() - 7200, exp: now() - 3600 }, { secret: srv.jwtSecret })],
      ['without expiry', () => { const c = claims(); delete c.exp; return makeJwt(c, { secret: srv.jwtSecret }); }],
      ['alg none, no signature', () => makeJwt(claims(), { secret: null, header: { alg: 'none', typ: 'JWT' } })],
      ['alg none, signature kept', () => {
        const sig = tokenB.split('.')[2];
        return makeJwt(claims(), { secret: null, header: { alg: 'none', typ: 'JWT' } }) + sig;
      }],
      ['payload changed to another user', tamper],
      ['role anon', () => makeJwt({ ...claims(), role: 'anon' }, { secret: srv.jwtSecret })],
      ['not a JWT', () => 'abc'],
      ['three empty parts', () => '..'],
    ];
    for (const [name, make] of forged) {
      it(`${name}: 401`, async () => {
        const res = await readClients({ apikey: srv.anonKey, Authorization: `Bearer ${make()}` });
        const text = await res.text();
        assert.equal(res.status, 401, text);
        assert.ok(!text.includes(secretName) && !text.includes('Client de B'));
      });
    }
  });
});

describe('storage paths with ..', () => {
  const png = Buffer.from('89504e470d0a1a0a', 'hex');
  const traversals = () => [
    ['upload', 'POST', `/storage/v1/object/logos/${B.id}/../${A.id}/evil.png`],
    ['upload, encoded dots', 'POST', `/storage/v1/object/logos/${B.id}/%2e%2e/${A.id}/evil.png`],
    ['upload, encoded slash', 'POST', `/storage/v1/object/logos/${B.id}/..%2f${A.id}%2fevil.png`],
    ['upload at the root', 'POST', `/storage/v1/object/logos/../../evil.png`],
    ['public read', 'GET', `/storage/v1/object/public/logos/../../../../../etc/passwd`],
    ['public read, encoded', 'GET', `/storage/v1/object/public/logos/${B.id}/..%2f..%2f..%2f..%2fetc%2fpasswd`],
    ['private read', 'GET', `/storage/v1/object/document-email-attachments/${B.id}/../${A.id}/x.pdf`],
  ];
  it('each is refused with 400 and writes nothing', async () => {
    for (const [name, method, path] of traversals()) {
      const res = await srv.raw({
        method,
        path,
        headers: { apikey: srv.anonKey, Authorization: `Bearer ${tokenB}`, 'Content-Type': 'image/png', 'x-upsert': 'false' },
        body: method === 'POST' ? png : undefined,
      });
      assert.equal(res.status, 400, `${name}: ${res.status} ${res.text.slice(0, 200)}`);
      assert.ok(!res.text.includes('root:'), name);
    }
    for (const p of [`${A.id}/evil.png`, 'evil.png']) {
      const res = await fetch(`${srv.url}/storage/v1/object/public/logos/${p}`);
      assert.notEqual(res.status, 200, p);
    }
  });
});

describe('afterwards', () => {
  it('the server still answers /health', async () => {
    const res = await fetch(`${srv.url}/health`);
    assert.equal(res.status, 200);
    assert.deepEqual(await res.json(), { status: 'ok' });
  });
});
