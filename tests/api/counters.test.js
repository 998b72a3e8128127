// Numbering counters: a key never changes, a value never goes back and stays
// within 0 … 999 999 999, and next_numero answers a number or a clear client
// error, never a server failure.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { ok } from './fixtures.js';
import { startServer, stopAndCheck } from './server.js';

const MAX = 999_999_999;
let srv, u, k;
before(async () => {
  srv = await startServer();
  u = await srv.newUser('counters');
  k = await srv.newUser('keys');
});
after(() => stopAndCheck(srv));

const counters = async (who = u) => ok(await who.client.from('compteurs').select('cle, valeur').order('cle'));
const next = (p_cle, who = u) => who.client.rpc('next_numero', { p_user_id: who.id, p_cle, p_prefix: 'F' });

// The body is sent as given text, so that numbers beyond JavaScript's reach stay exact.
async function send(method, path, text, prefer) {
  const headers = { 'Content-Type': 'application/json' };
  if (prefer) headers.Prefer = prefer;
  const res = await srv.fetch(`/rest/v1/${path}`, { method, token: u.session.access_token, headers, body: text });
  const body = await res.text();
  return { status: res.status, text: body, json: body ? JSON.parse(body) : null };
}
const UPSERT = 'resolution=merge-duplicates';

describe('counter rows', () => {
  it('each rename, step back or out-of-bounds value is refused and the counters stay as they were', async () => {
    for (let i = 0; i < 3; i++) ok(await next('factures:2026'));
    ok(await next('devis:2026'));
    const before = await counters();
    assert.deepEqual(before, [
      { cle: 'devis:2026', valeur: 1 },
      { cle: 'factures:2026', valeur: 3 },
    ]);
    const row = (cle, valeur) => JSON.stringify({ user_id: u.id, cle, valeur });
    const attempts = [
      ['rename by update', 'PATCH', 'compteurs?cle=eq.factures:2026', '{"cle":"factures:2026-old"}'],
      ['rename of every counter', 'PATCH', `compteurs?user_id=eq.${u.id}`, '{"cle":"x"}'],
      ['rename with a raised value', 'PATCH', 'compteurs?cle=eq.factures:2026', '{"cle":"y","valeur":50}'],
      ['step back by update', 'PATCH', 'compteurs?cle=eq.factures:2026', '{"valeur":2}'],
      ['step back of every counter', 'PATCH', `compteurs?user_id=eq.${u.id}`, '{"valeur":0}'],
      ['null value', 'PATCH', 'compteurs?cle=eq.factures:2026', '{"valeur":null}'],
      ['step back by upsert', 'POST', 'compteurs?on_conflict=user_id,cle', row('factures:2026', 1), UPSERT],
      ['step back in an upsert batch', 'POST', 'compteurs?on_conflict=user_id,cle', `[${row('devis:2026', 5)},${row('factures:2026', 0)}]`, UPSERT],
      ['above the bound by update', 'PATCH', 'compteurs?cle=eq.factures:2026', `{"valeur":${MAX + 1}}`],
      ['largest integer by upsert', 'POST', 'compteurs?on_conflict=user_id,cle', row('factures:2026', '9223372036854775807').replace('"9223372036854775807"', '9223372036854775807'), UPSERT],
      ['past the largest integer', 'POST', 'compteurs', '{"cle":"k1","valeur":9223372036854775808}'],
      ['past unsigned 64 bits', 'POST', 'compteurs', '{"cle":"k2","valeur":18446744073709551616}'],
      ['a huge real', 'POST', 'compteurs', '{"cle":"k3","valeur":1e300}'],
      ['huge digits as text', 'POST', 'compteurs', '{"cle":"k4","valeur":"99999999999999999999"}'],
      ['negative', 'POST', 'compteurs', '{"cle":"k5","valeur":-1}'],
      ['a fraction', 'POST', 'compteurs', '{"cle":"k6","valeur":1.5}'],
      ['new counter above the bound by upsert', 'POST', 'compteurs?on_conflict=user_id,cle', row('k7', MAX + 1), UPSERT],
      ['deleted', 'DELETE', 'compteurs?cle=eq.factures:2026'],
    ];
    for (const [name, method, path, text, prefer] of attempts) {
      const res = await send(method, path, text, prefer);
      assert.ok(res.status >= 400 && res.status < 500, `${name}: refused, got ${res.status} ${res.text.slice(0, 300)}`);
      assert.ok(res.json?.message, `${name}: a message`);
      assert.deepEqual(await counters(), before, `${name}: counters unchanged`);
    }
    // The numbers go on from where they were.
    assert.equal(ok(await next('factures:2026')), 4);
    assert.deepEqual(ok(await next('factures:2026-old')), 1, 'an unused key starts at 1');
  });

  it('a counter at its bound gives no further number, and stays there', async () => {
    ok(await u.client.from('compteurs').upsert({ user_id: u.id, cle: 'avoirs', valeur: MAX }, { onConflict: 'user_id,cle' }));
    for (let i = 0; i < 2; i++) {
      const res = await next('avoirs');
      assert.ok(res.error, `refused, got ${JSON.stringify(res.data)}`);
      assert.ok(res.status >= 400 && res.status < 500, `status ${res.status}`);
      assert.match(res.error.message, /limite/);
    }
    assert.deepEqual(ok(await u.client.from('compteurs').select('valeur').eq('cle', 'avoirs').single()), { valeur: MAX });
  });
});

describe('next_numero keys', () => {
  const good = ['factures:2026', 'factures:2026-T3', 'avoirs', 'é€ 𝄞', 'a'.repeat(100), "x'; DROP TABLE compteurs;--", '%', '*', '{#}', 'null', '0'];
  for (const key of good) {
    it(`key ${JSON.stringify(key.slice(0, 30))} starts at 1 and goes on`, async () => {
      assert.equal(ok(await next(key, k)), 1);
      assert.equal(ok(await next(key, k)), 2);
    });
  }

  it('each bad key is refused with 400 and creates no counter', async () => {
    const before = await counters(k);
    const bad = [
      ['empty', { p_cle: '' }],
      ['missing', {}],
      ['too long', { p_cle: 'a'.repeat(101) }],
      ['a control character', { p_cle: 'a\u0000b' }],
      ['a line break', { p_cle: 'a\nb' }],
      ['a number', { p_cle: 2026 }],
      ['an object', { p_cle: { cle: 'x' } }],
      ['a list', { p_cle: ['x'] }],
      ['true', { p_cle: true }],
    ];
    for (const [name, params] of bad) {
      const res = await k.client.rpc('next_numero', { p_user_id: k.id, p_prefix: 'F', ...params });
      assert.equal(res.status, 400, `${name}: ${JSON.stringify(res.error ?? res.data)}`);
      assert.ok(res.error?.message, name);
    }
    // Bytes that are no text, through the GET form.
    const res = await srv.fetch('/rest/v1/rpc/next_numero?p_cle=%FF%FE', { token: k.session.access_token });
    assert.equal(res.status, 400, await res.text());
    assert.deepEqual(await counters(k), before);
  });
});
