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
  ok(await u.client.from('factures').insert(fx.facture({ client_id: clientId, statut, numero: await fx.issuedNumber(u.client) })).select().single());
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
    const numero = await fx.issuedNumber(u.client);
    const emitted = ok(await u.client.from('factures').update({ statut: 'emise', numero }).eq('id', d.id).select().single());
    assert.equal(emitted.numero, numero);
    const d2 = ok(await u.client.from('factures').insert(fx.facture({ client_id: clientId })).select().single());
    ok(await u.client.from('factures').delete().eq('id', d2.id));
    assert.deepEqual(ok(await u.client.from('factures').select('id').eq('id', d2.id)), []);
  });
});

describe('creer_avoir_facture', () => {
  // Lines as an older interface sent them; the server ignores them.
  const creditLines = (f) => f.lignes.map((l) => ({ ...l, id: `${l.id}-avoir`, quantite: 1, prix_unitaire_ht: -1, total_ht: -1, total_ttc: -1.2 }));
  const call = async (client, f, numero) =>
    client.rpc('creer_avoir_facture', {
      p_facture_id: f.id,
      p_numero: numero ?? (await fx.issuedNumber(client, 'avoirs')),
      p_lignes: creditLines(f),
      p_emetteur_snapshot: fx.emetteur(),
    });
  const minus = (v) => (typeof v === 'number' && v !== 0 ? -v : v);
  const mirror = (lignes) =>
    lignes.map((l) => {
      const m = { ...l, id: `${l.id}-avoir` };
      for (const k of ['prix_unitaire_ht', 'total_ht', 'total_ttc', 'retenue_garantie_montant']) if (k in m) m[k] = minus(m[k]);
      return m;
    });

  it('creates the credit note and cancels the invoice in one step', async () => {
    const f = await invoiceIn('envoyee');
    const numero = await fx.issuedNumber(u.client, 'avoirs');
    const { avoir, facture } = ok(await call(u.client, f, numero));
    assert.equal(avoir.numero, numero);
    assert.equal(avoir.avoir_de, f.id);
    assert.equal(avoir.user_id, u.id);
    assert.equal(avoir.client_id, f.client_id);
    assert.deepEqual(avoir.emetteur_snapshot, fx.emetteur());
    assert.equal(facture.id, f.id);
    assert.equal(facture.statut, 'annulee');
    assert.equal(facture.annulee_par, avoir.id);
    assert.deepEqual(await read(f.id), facture);
    assert.deepEqual(await read(avoir.id), avoir);
  });

  // Stored totals that are not quantity × price, as progress, deposit and
  // final invoices have them: the credit note is their exact opposite.
  const invoices = [
    ['a progress invoice at 40 %', {
      sous_type: 'situation',
      lignes: [
        { id: 's', type: 'section', description: 'Lot 1' },
        { id: 'p1', type: 'ligne', description: 'Gros œuvre', quantite: 1, prix_unitaire_ht: 9583.33, taux_tva: 20, total_ht: 3833.33, total_ttc: 4600, avt_actuel: 40, avt_cumul: 40, source_ligne_id: 'q1' },
      ],
      sous_total_ht: 3833.33, total_tva: 766.67, total_ttc: 4600,
    }],
    ['a deposit invoice', {
      sous_type: 'acompte',
      acomptes: [{ id: 'a1', pourcentage: 30, montant_ttc: 3450 }],
      lignes: [{ id: 'd1', type: 'ligne', description: 'Acompte 30 %', quantite: 1, prix_unitaire_ht: 2750, remise_type: 'percent', remise_value: 10, taux_tva: 20, total_ht: 2875, total_ttc: 3450 }],
      sous_total_ht: 2875, total_tva: 575, total_ttc: 3450,
    }],
    ['a final invoice with a deduction and a retention', {
      sous_type: 'finale',
      lignes: [
        { id: 'w', type: 'ligne', description: 'Travaux', quantite: 3, prix_unitaire_ht: 1000, taux_tva: 10, total_ht: 3000, total_ttc: 3300 },
        { id: 'x', type: 'ligne', description: 'Déjà facturé', quantite: 1, prix_unitaire_ht: -1000.5, taux_tva: 10, total_ht: -1000.5, total_ttc: -1100.55, est_deduction: true },
        { id: 'r', type: 'ligne', description: 'Retenue de garantie', quantite: 1, prix_unitaire_ht: 0, taux_tva: 0, total_ht: 0, total_ttc: 0, est_retenue_garantie: true, retenue_garantie_taux: 5, retenue_garantie_montant: 109.97 },
      ],
      sous_total_ht: 1999.5, total_tva: 199.95, total_ttc: 2199.45,
    }],
  ];
  for (const [name, over] of invoices) {
    it(`the credit note of ${name} is its exact opposite, without a due date`, async () => {
      const f = ok(await u.client.from('factures').insert(fx.facture({ client_id: clientId, statut: 'emise', numero: await fx.issuedNumber(u.client), ...over })).select().single());
      const { avoir } = ok(await call(u.client, f));
      assert.deepEqual(avoir.lignes, mirror(f.lignes));
      assert.deepEqual([avoir.sous_total_ht, avoir.total_tva, avoir.total_ttc], [-f.sous_total_ht, -f.total_tva, -f.total_ttc]);
      assert.equal(avoir.date_echeance, null);
      assert.equal(avoir.statut, 'emise');
      assert.deepEqual(avoir.acomptes, []);
      assert.deepEqual([avoir.client_id, avoir.devis_id, avoir.chantier_id], [f.client_id, f.devis_id, f.chantier_id]);
    });
  }

  it('a cancelled invoice keeps its status and payment; its credit note keeps naming it', async () => {
    const f = await invoiceIn('payee');
    ok(await u.client.from('factures').update({ date_paiement: '2026-04-01', mode_paiement: 'virement' }).eq('id', f.id));
    const { avoir, facture } = ok(await call(u.client, f));
    for (const change of [{ statut: 'payee' }, { date_paiement: null }, { mode_paiement: 'cheque' }]) {
      const e = expectError(await u.client.from('factures').update(change).eq('id', f.id), 'P0001');
      assert.equal(e.message, 'Facture annulee par un avoir : son statut ne peut plus changer.');
      expectError(await u.client.from('factures').upsert({ ...facture, ...change }, { onConflict: 'id' }), 'P0001');
    }
    expectError(await u.client.from('factures').update({ avoir_de: null }).eq('id', avoir.id), 'P0001');
    assert.deepEqual(await read(f.id), facture);
    assert.deepEqual(await read(avoir.id), avoir);
    // The whole record sent back as it is stays accepted.
    ok(await u.client.from('factures').upsert(facture, { onConflict: 'id' }));
    ok(await u.client.from('factures').upsert(avoir, { onConflict: 'id' }));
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

// The interface names a new document itself, once per form, so that a retry
// cannot issue it twice.
describe('a document inserted with its own id', () => {
  const issuedBy = (who) => fx.issuedNumber(who.client);
  for (const [table, make] of [['factures', async (who) => fx.facture({ statut: 'emise', numero: await issuedBy(who) })], ['devis', async () => fx.devis({ statut: 'envoye', numero: unique('D') })]]) {
    it(`(${table}) is created once; a retry and another account's insert are duplicate keys`, async () => {
      const id = uuid();
      const row = { ...(await make(u)), id };
      const first = ok(await u.client.from(table).insert(row).select().single());
      assert.equal(first.id, id);
      for (const [who, again] of [[u, row], [u, { ...(await make(u)), id }], [other, row], [other, { ...(await make(other)), id }]]) {
        const res = await who.client.from(table).insert(again).select().single();
        const e = expectError(res, '23505');
        assert.equal(res.status, 409);
        assert.ok(e.message.includes(`${table}_pkey`), JSON.stringify(e));
        assert.ok(!`${e.message} ${e.details}`.includes('numero'), JSON.stringify(e));
        // Nothing of the stored row in the answer.
        assert.ok(!JSON.stringify(e).includes(first.numero), JSON.stringify(e));
      }
      assert.deepEqual(ok(await u.client.from(table).select('*').eq('id', id).single()), first);
      assert.deepEqual(ok(await other.client.from(table).select('id').eq('id', id)), []);
    });
  }
});
