// The accounts a company posts its sales to: the usual ones on a new
// profile, its own once saved, one company's never seen by another.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { ok } from './fixtures.js';
import { startServer, stopAndCheck } from './server.js';

let srv;
before(async () => {
  srv = await startServer();
});
after(async () => {
  await stopAndCheck(srv);
});

const ACCOUNTS = 'compte_clients, compte_ventes, compte_tva_collectee';

describe('accounting accounts of the profile', () => {
  it('start as 411, 706 and 44571, keep what the company saves, and stay its own', async () => {
    const a = await srv.newUser('comptes-a');
    const b = await srv.newUser('comptes-b');
    ok(await a.client.from('profils').upsert({ id: a.id, nom: 'Bâtir Ouest' }));
    ok(await b.client.from('profils').upsert({ id: b.id, nom: 'Autre' }));
    assert.deepEqual(ok(await a.client.from('profils').select(ACCOUNTS).eq('id', a.id).single()), {
      compte_clients: '411',
      compte_ventes: '706',
      compte_tva_collectee: '44571',
    });

    const own = { compte_clients: '4110000', compte_ventes: '7061000', compte_tva_collectee: '445712' };
    ok(await a.client.from('profils').upsert({ id: a.id, nom: 'Bâtir Ouest', ...own }, { onConflict: 'id' }));
    assert.deepEqual(ok(await a.client.from('profils').select(ACCOUNTS).eq('id', a.id).single()), own);

    // Another company can neither read nor change them.
    assert.deepEqual(ok(await b.client.from('profils').select(ACCOUNTS).eq('id', a.id)), []);
    ok(await b.client.from('profils').update({ compte_ventes: '701' }).eq('id', a.id));
    assert.equal(ok(await a.client.from('profils').select('compte_ventes').eq('id', a.id).single()).compte_ventes, '7061000');
    assert.equal(ok(await b.client.from('profils').select('compte_ventes').eq('id', b.id).single()).compte_ventes, '706');
  });
});
