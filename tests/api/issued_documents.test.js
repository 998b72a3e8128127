// Issued invoices, credit notes and the numbers of issued quotes stay as they
// are whichever write path a client takes: upserts on either unique key,
// bulk updates, bulk deletes. An upsert meeting an existing row is an update
// of that very row: same id, same rules.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import * as fx from './fixtures.js';
import { ok, unique, uuid } from './fixtures.js';
import { startServer, stopAndCheck } from './server.js';

let srv, u, clientId, issued, payee, draft, avoir, cancelled, quote;
before(async () => {
  srv = await startServer();
  u = await srv.newUser('issued');
  clientId = ok(await u.client.from('clients').insert(fx.client()).select('id').single()).id;
  const invoice = async (over) =>
    ok(await u.client.from('factures').insert(fx.facture({ client_id: clientId, ...over })).select().single());
  issued = await invoice({ statut: 'emise', numero: await fx.issuedNumber(u.client) });
  payee = await invoice({ statut: 'payee', numero: await fx.issuedNumber(u.client), date_paiement: '2026-04-01', mode_paiement: 'virement' });
  draft = await invoice({});
  const toCancel = await invoice({ statut: 'emise', numero: await fx.issuedNumber(u.client) });
  ({ avoir, facture: cancelled } = ok(
    await u.client.rpc('creer_avoir_facture', { p_facture_id: toCancel.id, p_numero: await fx.issuedNumber(u.client, 'avoirs'), p_lignes: [], p_emetteur_snapshot: null }),
  ));
  quote = ok(await u.client.from('devis').insert(fx.devis({ client_id: clientId, statut: 'envoye', numero: unique('D') })).select().single());
});
after(() => stopAndCheck(srv));

const all = async (table) => ok(await u.client.from(table).select('*').order('id'));

// One raw PostgREST request, as any client could send it.
async function send(method, path, body, prefer) {
  const headers = { 'Content-Type': 'application/json' };
  if (prefer) headers.Prefer = prefer;
  const res = await srv.fetch(`/rest/v1/${path}`, {
    method,
    token: u.session.access_token,
    headers,
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await res.text();
  return { status: res.status, text, json: text ? JSON.parse(text) : null };
}
const MERGE = 'resolution=merge-duplicates,return=representation';
const strip = ({ id, created_at, updated_at, ...rest }) => rest;

describe('issued documents refuse every rewrite', () => {
  const attempts = () => [
    // Upserts on the (user_id, numero) key, with and without an id.
    ['upsert by number, no id', 'POST', 'factures?on_conflict=user_id,numero', { ...fx.facture({ numero: issued.numero, statut: 'emise' }), titre: 'Remplacée' }, MERGE],
    ['upsert by number, new id', 'POST', 'factures?on_conflict=user_id,numero', { ...strip(issued), id: uuid(), titre: 'Remplacée' }, MERGE],
    ['upsert by number, same content, new id', 'POST', 'factures?on_conflict=numero,user_id', { ...strip(issued), id: uuid() }, MERGE],
    ['upsert by number back to draft', 'POST', 'factures?on_conflict=user_id,numero', { numero: issued.numero, statut: 'brouillon' }, MERGE],
    ['upsert by number of a paid invoice', 'POST', 'factures?on_conflict=user_id,numero', { numero: payee.numero, total_ttc: 1 }, MERGE],
    ['upsert by id', 'POST', 'factures?on_conflict=id', { ...issued, lignes: [] }, MERGE],
    ['upsert batch: a draft then an issued one', 'POST', 'factures?on_conflict=id', [{ ...draft, titre: 'Lot' }, { ...issued, total_ttc: 0 }], MERGE],
    ['upsert of a credit note by number', 'POST', 'factures?on_conflict=user_id,numero', { numero: avoir.numero, total_ttc: 0, sous_total_ht: 0, total_tva: 0 }, MERGE],
    ['upsert of a credit note by id, new lines', 'POST', 'factures?on_conflict=id', { ...avoir, lignes: [] }, MERGE],
    ['upsert of a cancelled invoice by number', 'POST', 'factures?on_conflict=user_id,numero', { numero: cancelled.numero, statut: 'emise', annulee_par: null }, MERGE],
    ['upsert of a quote by number, new id', 'POST', 'devis?on_conflict=user_id,numero', { ...strip(quote), id: uuid() }, MERGE],
    ['upsert of a quote renumbered by id', 'POST', 'devis?on_conflict=id', { ...quote, numero: unique('D') }, MERGE],
    // Bulk updates: one forbidden row makes the whole update fail.
    ['bulk update of every invoice', 'PATCH', `factures?user_id=eq.${u.id}`, { titre: 'Tout' }],
    ['bulk update by id list', 'PATCH', `factures?id=in.(${draft.id},${issued.id})`, { lignes: [], total_ttc: 0 }],
    ['bulk update back to draft', 'PATCH', 'factures?statut=neq.brouillon', { statut: 'brouillon' }],
    ['bulk renumbering of quotes', 'PATCH', `devis?user_id=eq.${u.id}`, { numero: 'D-1' }],
    ['update of a credit note', 'PATCH', `factures?id=eq.${avoir.id}`, { lignes: [], sous_total_ht: 0 }],
    ['credit note detached', 'PATCH', `factures?id=eq.${avoir.id}`, { avoir_de: null }],
    ['id changed by update', 'PATCH', `factures?id=eq.${issued.id}`, { id: uuid() }],
    // Deletes.
    ['bulk delete of every invoice', 'DELETE', `factures?user_id=eq.${u.id}`],
    ['delete by id list', 'DELETE', `factures?id=in.(${draft.id},${issued.id})`],
    ['delete of a credit note', 'DELETE', `factures?id=eq.${avoir.id}`],
    ['delete of a cancelled invoice', 'DELETE', `factures?numero=eq.${encodeURIComponent(cancelled.numero)}`],
  ];

  it('each attempt is refused with a client error and the documents are left as they were', async () => {
    const before = { factures: await all('factures'), devis: await all('devis') };
    for (const [name, method, path, body, prefer] of attempts()) {
      const res = await send(method, path, body, prefer);
      assert.ok(res.status >= 400 && res.status < 500, `${name}: refused, got ${res.status} ${res.text.slice(0, 300)}`);
      assert.ok(res.json?.message, `${name}: a message`);
      assert.deepEqual(await all('factures'), before.factures, `${name}: invoices unchanged`);
      assert.deepEqual(await all('devis'), before.devis, `${name}: quotes unchanged`);
    }
  });

  it('ignore-duplicates on an issued number writes nothing', async () => {
    const before = await all('factures');
    const res = await send('POST', 'factures?on_conflict=user_id,numero', { ...strip(issued), id: uuid(), titre: 'X' }, 'resolution=ignore-duplicates');
    assert.equal(res.status, 201, res.text);
    assert.deepEqual(await all('factures'), before);
  });
});

describe('an upsert that meets a row by its number updates that row', () => {
  it('an issued invoice takes its payment through it and keeps its id', async () => {
    const res = await send('POST', 'factures?on_conflict=user_id,numero', { numero: issued.numero, statut: 'payee', date_paiement: '2026-05-02', mode_paiement: 'cheque' }, MERGE);
    assert.equal(res.status, 201, res.text);
    assert.equal(res.json.length, 1);
    const now = ok(await u.client.from('factures').select('*').eq('numero', issued.numero).single());
    assert.equal(now.id, issued.id);
    assert.deepEqual([now.statut, now.date_paiement, now.mode_paiement], ['payee', '2026-05-02', 'cheque']);
    for (const k of ['lignes', 'total_ttc', 'titre', 'client_id', 'created_at']) assert.deepEqual(now[k], issued[k], k);
  });

  it('an issued invoice sent again whole without its id stays the same row', async () => {
    const before = ok(await u.client.from('factures').select('*').eq('id', payee.id).single());
    const res = await send('POST', 'factures?on_conflict=user_id,numero', strip(before), MERGE);
    assert.equal(res.status, 201, res.text);
    assert.equal(res.json[0].id, payee.id);
    const rows = ok(await u.client.from('factures').select('*').eq('numero', payee.numero));
    assert.equal(rows.length, 1);
    assert.deepEqual(strip(rows[0]), strip(before));
    assert.equal(rows[0].id, payee.id);
    assert.equal(rows[0].created_at, before.created_at);
  });

  it('a draft is merged in place, keeping its id and the columns not sent', async () => {
    const res = await send('POST', 'factures?on_conflict=user_id,numero', { numero: draft.numero, titre: 'Nouveau titre' }, MERGE);
    assert.equal(res.status, 201, res.text);
    const now = ok(await u.client.from('factures').select('*').eq('numero', draft.numero).single());
    assert.equal(now.id, draft.id);
    assert.equal(now.titre, 'Nouveau titre');
    assert.deepEqual(now.lignes, draft.lignes);
    assert.equal(now.created_at, draft.created_at);
  });
});

describe('an issued document must carry a number', () => {
  it('each blank number is refused with 23514 and nothing is written', async () => {
    const before = { factures: await all('factures'), devis: await all('devis') };
    const other = ok(await u.client.from('factures').insert(fx.facture({ client_id: clientId })).select().single());
    const attempts = [
      ['invoice issued with an empty number', 'POST', 'factures', fx.facture({ statut: 'emise', numero: '' })],
      ['invoice issued with spaces', 'POST', 'factures', fx.facture({ statut: 'envoyee', numero: '   ' })],
      ['invoice without status (issued by default), empty number', 'POST', 'factures', { ...fx.facture({ numero: '' }), statut: undefined }],
      ['quote sent with an empty number', 'POST', 'devis', fx.devis({ statut: 'envoye', numero: '' })],
      ['draft issued by update with an empty number', 'PATCH', `factures?id=eq.${other.id}`, { statut: 'emise', numero: '' }],
      ['draft issued by upsert with a blank number', 'POST', 'factures?on_conflict=id', { ...other, statut: 'emise', numero: ' \t' }, MERGE],
      ['issued quote emptied', 'PATCH', `devis?id=eq.${quote.id}`, { numero: '' }],
      ['new issued row in an upsert batch', 'POST', 'factures?on_conflict=id', [fx.facture({ id: uuid(), statut: 'emise', numero: await fx.issuedNumber(u.client) }), fx.facture({ id: uuid(), statut: 'emise', numero: '' })], MERGE],
    ];
    const afterOther = { factures: await all('factures'), devis: await all('devis') };
    assert.equal(afterOther.factures.length, before.factures.length + 1);
    for (const [name, method, path, body, prefer] of attempts) {
      const res = await send(method, path, body, prefer);
      assert.ok(res.status >= 400 && res.status < 500, `${name}: refused, got ${res.status} ${res.text.slice(0, 300)}`);
      assert.ok(['23514', 'P0001'].includes(res.json?.code), `${name}: ${res.text}`);
      assert.deepEqual(await all('factures'), afterOther.factures, `${name}: invoices unchanged`);
      assert.deepEqual(await all('devis'), afterOther.devis, `${name}: quotes unchanged`);
    }
    for (const p_numero of ['', '  ']) {
      const res = await u.client.rpc('creer_avoir_facture', { p_facture_id: issued.id, p_numero, p_lignes: [], p_emetteur_snapshot: null });
      assert.equal(res.status, 400, `credit note numbered ${JSON.stringify(p_numero)}: ${JSON.stringify(res.error ?? res.data)}`);
      assert.deepEqual(await all('factures'), afterOther.factures);
    }
    const blank = await send('POST', 'factures', fx.facture({ statut: 'emise', numero: '' }));
    assert.match(blank.json.message, /numero/i);
  });
});
