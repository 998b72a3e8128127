// Invoices past the draft stage are frozen apart from their life-cycle
// fields, are never deleted, and are cancelled only through a credit note.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import * as fx from './fixtures.js';
import { expectError, ok, unique, uuid } from './fixtures.js';
import { startServer, stopAndCheck } from './server.js';

let srv, u, other, clientId, otherClientId;
before(async () => {
  srv = await startServer();
  u = await srv.newUser('invoices');
  other = await srv.newUser('invoices-other');
  clientId = ok(await u.client.from('clients').insert(fx.client()).select('id').single()).id;
  otherClientId = ok(await u.client.from('clients').insert(fx.client({ nom: 'Autre' })).select('id').single()).id;
});
after(() => stopAndCheck(srv));

const invoiceIn = async (statut = 'emise') =>
  ok(await u.client.from('factures').insert(fx.facture({ client_id: clientId, statut, numero: unique('F') })).select().single());
const read = async (id) => ok(await u.client.from('factures').select('*').eq('id', id).single());
const FROZEN = ['numero', 'client_id', 'titre', 'lignes', 'sous_total_ht', 'total_tva', 'total_ttc', 'date_emission', 'date_echeance', 'notes', 'cgv', 'emetteur_snapshot'];

describe('an invoice past draft', () => {
  for (const statut of ['emise', 'envoyee', 'payee', 'en_retard', 'annulee']) {
    it(`(${statut}) keeps its number, client, lines, totals, dates and texts whatever an update sends`, async () => {
      const f = await invoiceIn(statut);
      const changes = {
        numero: unique('X'),
        client_id: otherClientId,
        titre: 'Modifié',
        lignes: [],
        sous_total_ht: 1,
        total_tva: 0,
        total_ttc: 1,
        date_emission: '2020-01-01',
        date_echeance: '2020-02-01',
        notes: 'ajout',
        cgv: 'autres',
        emetteur_snapshot: null,
      };
      for (const [k, v] of Object.entries(changes)) await u.client.from('factures').update({ [k]: v }).eq('id', f.id);
      await u.client.from('factures').update({ ...changes, statut: 'brouillon' }).eq('id', f.id);
      await u.client.from('factures').upsert({ ...f, ...changes }, { onConflict: 'id' });
      const now = await read(f.id);
      for (const k of FROZEN) assert.deepEqual(now[k], f[k], k);
      assert.notEqual(now.statut, 'brouillon');
    });
  }

  it('takes payment, sending and Chorus Pro fields', async () => {
    const f = await invoiceIn('emise');
    const life = {
      statut: 'payee',
      date_paiement: '2026-04-01',
      mode_paiement: 'virement',
      chorus_status: 'DEPOSEE',
      chorus_id_depot: 'CPP-42',
      chorus_date_envoi: '2026-04-02T09:10:11.123Z',
      chorus_commentaire: 'ok',
      pdp_status: 'transmise',
    };
    const updated = ok(await u.client.from('factures').update({ ...life, updated_at: new Date().toISOString() }).eq('id', f.id).select().single());
    for (const [k, v] of Object.entries(life)) assert.deepEqual(updated[k], v, k);
    for (const k of FROZEN) assert.deepEqual(updated[k], f[k], k);
  });

  it('is never deleted', async () => {
    const f = await invoiceIn('emise');
    await u.client.from('factures').delete().eq('id', f.id);
    assert.deepEqual(await read(f.id), f);
  });

  it('a draft is still free to change and to delete', async () => {
    const d = ok(await u.client.from('factures').insert(fx.facture({ client_id: clientId })).select().single());
    const changed = ok(await u.client.from('factures').update({ titre: 'Autre titre', lignes: [] }).eq('id', d.id).select().single());
    assert.equal(changed.titre, 'Autre titre');
    assert.deepEqual(changed.lignes, []);
    const numero = unique('F');
    const emitted = ok(await u.client.from('factures').update({ statut: 'emise', numero }).eq('id', d.id).select().single());
    assert.equal(emitted.numero, numero);
    const d2 = ok(await u.client.from('factures').insert(fx.facture({ client_id: clientId })).select().single());
    ok(await u.client.from('factures').delete().eq('id', d2.id));
    assert.deepEqual(ok(await u.client.from('factures').select('id').eq('id', d2.id)), []);
  });
});

describe('creer_avoir_facture', () => {
  // As the application builds them: negative unit prices, totals computed from them.
  const creditLines = (f) =>
    f.lignes.map((l) => {
      const q = Math.abs(l.quantite) || 1;
      const p = -Math.abs(l.prix_unitaire_ht ?? 0) || 0;
      const total_ht = q * p;
      return { ...l, id: `${l.id}-avoir`, quantite: q, prix_unitaire_ht: p, total_ht, total_ttc: total_ht * (1 + (l.taux_tva ?? 0) / 100) };
    });
  const identity = (lines) => lines.map(({ id, type, description, quantite, prix_unitaire_ht, taux_tva }) => ({ id, type, description, quantite, prix_unitaire_ht, taux_tva }));
  const call = (client, f, numero = unique('AV')) =>
    client.rpc('creer_avoir_facture', {
      p_facture_id: f.id,
      p_numero: numero,
      p_lignes: creditLines(f),
      p_emetteur_snapshot: fx.emetteur(),
    });

  it('creates the credit note and cancels the invoice in one step', async () => {
    const f = await invoiceIn('envoyee');
    const numero = unique('AV');
    const { avoir, facture } = ok(await call(u.client, f, numero));
    assert.equal(avoir.numero, numero);
    assert.equal(avoir.avoir_de, f.id);
    assert.equal(avoir.user_id, u.id);
    assert.equal(avoir.client_id, f.client_id);
    assert.deepEqual(identity(avoir.lignes), identity(creditLines(f)));
    assert.deepEqual(avoir.emetteur_snapshot, fx.emetteur());
    assert.equal(facture.id, f.id);
    assert.equal(facture.statut, 'annulee');
    assert.equal(facture.annulee_par, avoir.id);
    assert.deepEqual(await read(f.id), facture);
    assert.deepEqual(await read(avoir.id), avoir);
  });

  it('calls racing on one invoice give exactly one credit note', async () => {
    const f = await invoiceIn('emise');
    const results = await Promise.all(Array.from({ length: 6 }, () => call(u.client, f)));
    const wins = results.filter((r) => !r.error);
    assert.equal(wins.length, 1, JSON.stringify(results.map((r) => r.error?.code ?? 'ok')));
    const notes = ok(await u.client.from('factures').select('id').eq('avoir_de', f.id));
    assert.deepEqual(notes, [{ id: wins[0].data.avoir.id }]);
    assert.equal((await read(f.id)).annulee_par, wins[0].data.avoir.id);
  });

  const refusals = [
    ['a draft', async () => ok(await u.client.from('factures').insert(fx.facture({ client_id: clientId })).select().single())],
    ['an invoice already cancelled', async () => (await ok(await call(u.client, await invoiceIn('emise'))).facture)],
    ['a credit note', async () => (await ok(await call(u.client, await invoiceIn('emise'))).avoir)],
  ];
  for (const [name, make] of refusals) {
    it(`refuses ${name} and writes nothing`, async () => {
      const f = await make();
      const count = ok(await u.client.from('factures').select('id')).length;
      const res = await call(u.client, f);
      assert.ok(res.error, `refused, got ${JSON.stringify(res.data)?.slice(0, 200)}`);
      assert.ok(res.status >= 400 && res.status < 500, `status ${res.status}`);
      assert.equal(ok(await u.client.from('factures').select('id')).length, count);
      assert.deepEqual(await read(f.id), f);
    });
  }

  it('a number already used is a duplicate-number error and nothing changes', async () => {
    const f = await invoiceIn('emise');
    const taken = await invoiceIn('emise');
    const res = await call(u.client, f, taken.numero);
    const e = expectError(res, '23505');
    assert.ok(`${e.message} ${e.details}`.toLowerCase().includes('numero'), JSON.stringify(e));
    assert.deepEqual(await read(f.id), f);
  });

  it("refuses another user's invoice as it refuses a missing one", async () => {
    const f = await invoiceIn('emise');
    const res = await call(other.client, f);
    assert.ok(res.error);
    const missing = await call(other.client, { ...f, id: uuid() });
    assert.deepEqual([res.status, res.error.code], [missing.status, missing.error?.code]);
    assert.deepEqual(await read(f.id), f);
    assert.deepEqual(ok(await other.client.from('factures').select('id')), []);
  });
});
