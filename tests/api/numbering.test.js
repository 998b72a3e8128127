import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { ok } from './fixtures.js';
import { startServer, stopAndCheck } from './server.js';

let srv, a, b;
before(async () => {
  srv = await startServer();
  [a, b] = [await srv.newUser('numa'), await srv.newUser('numb')];
});
after(() => stopAndCheck(srv));

// The value handed out: digits alone, or the last run of digits of a formatted number.
function valueOf(data) {
  const m = String(data ?? '').match(/(\d+)(?!.*\d)/);
  assert.ok(m, `a number in the answer ${JSON.stringify(data)}`);
  return Number(m[1]);
}
const next = async (u, p_cle, p_user_id = u.id, p_prefix = 'F') =>
  valueOf(ok(await u.client.rpc('next_numero', { p_user_id, p_cle, p_prefix })));
const stored = async (u, cle) => ok(await u.client.from('compteurs').select('valeur').eq('user_id', u.id).eq('cle', cle).maybeSingle());

describe('next_numero', () => {
  it('fifty parallel calls get fifty distinct consecutive values from 1', async () => {
    const values = await Promise.all(Array.from({ length: 50 }, () => next(a, 'factures:2026')));
    assert.deepEqual([...values].sort((x, y) => x - y), Array.from({ length: 50 }, (_, i) => i + 1));
    assert.deepEqual(await stored(a, 'factures:2026'), { valeur: 50 });
    assert.equal(await next(a, 'factures:2026'), 51);
  });

  it('keeps one counter per key and per user', async () => {
    const seq = [];
    for (const [u, cle] of [
      [a, 'devis:2026'],
      [a, 'devis:2026'],
      [a, 'avoirs:2026-07'],
      [b, 'devis:2026'],
      [a, 'devis:2026'],
      [b, 'devis:2026'],
      [a, 'avoirs'],
    ])
      seq.push(await next(u, cle, u.id, cle.startsWith('avoirs') ? 'AV' : 'D'));
    assert.deepEqual(seq, [1, 2, 1, 1, 3, 2, 1]);
  });

  it('continues from a starting point set through the counters table', async () => {
    ok(await a.client.from('compteurs').upsert({ user_id: a.id, cle: 'devis:2027', valeur: 100 }, { onConflict: 'user_id,cle' }));
    assert.equal(await next(a, 'devis:2027'), 101);
    assert.deepEqual(await stored(a, 'devis:2027'), { valeur: 101 });
  });

  it("refuses another user's id and leaves that user's counter alone", async () => {
    await next(a, 'factures:2030');
    const res = await b.client.rpc('next_numero', { p_user_id: a.id, p_cle: 'factures:2030', p_prefix: 'F' });
    assert.ok(res.error, `refused, got ${JSON.stringify(res.data)}`);
    assert.ok(res.status >= 400 && res.status < 500, `status ${res.status}`);
    assert.deepEqual(await stored(a, 'factures:2030'), { valeur: 1 });
    assert.equal(ok(await b.client.from('compteurs').select('*').eq('cle', 'factures:2030')).length, 0);
    assert.equal(await next(a, 'factures:2030'), 2);
  });

  it('refuses a call without a key with a clear client error', async () => {
    const res = await a.client.rpc('next_numero', { p_user_id: a.id, p_prefix: 'F' });
    assert.ok(res.error);
    assert.ok(res.status >= 400 && res.status < 500, `status ${res.status}`);
    assert.ok(res.error.message.length > 0);
  });
});

describe('counters never go backwards', () => {
  it('an upsert or update below the current value leaves it; the same value is accepted', async () => {
    const cle = 'factures:2031';
    const set = (valeur) => a.client.from('compteurs').upsert({ user_id: a.id, cle, valeur }, { onConflict: 'user_id,cle' });
    ok(await set(12));
    await set(11);
    assert.deepEqual(await stored(a, cle), { valeur: 12 });
    await a.client.from('compteurs').update({ valeur: 3 }).eq('user_id', a.id).eq('cle', cle);
    assert.deepEqual(await stored(a, cle), { valeur: 12 });
    ok(await set(12));
    assert.equal(await next(a, cle), 13);
  });

  it('deleting a counter does not start it again', async () => {
    const cle = 'factures:2032';
    await next(a, cle);
    await next(a, cle);
    await a.client.from('compteurs').delete().eq('user_id', a.id).eq('cle', cle);
    assert.equal(await next(a, cle), 3);
  });
});
