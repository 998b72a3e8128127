// A quote an issued invoice was made from no longer changes nor goes, and an
// invoice becomes issued only under a number the account's counter handed
// out; numbers taken over by an import never stop the owner's next issue.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import * as fx from './fixtures.js';
import { ok, unique, uuid } from './fixtures.js';
import { startServer, stopAndCheck } from './server.js';

let srv, u, other, clientId;
before(async () => {
  srv = await startServer();
  u = await srv.newUser('locks');
  other = await srv.newUser('locks-other');
  clientId = ok(await u.client.from('clients').insert(fx.client()).select('id').single()).id;
});
after(() => stopAndCheck(srv));

async function send(method, path, body, prefer, who = u) {
  const headers = { 'Content-Type': 'application/json' };
  if (prefer) headers.Prefer = prefer;
  const res = await srv.fetch(`/rest/v1/${path}`, {
    method,
    token: who.session.access_token,
    headers,
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await res.text();
  return { status: res.status, text, json: text ? JSON.parse(text) : null };
}
const MERGE = 'resolution=merge-duplicates,return=representation';
const all = async (table, who = u) => ok(await who.client.from(table).select('*').order('id'));
const year = new Date().getFullYear();
const today = new Date().toISOString().slice(0, 10);

async function issue(over = {}) {
  const numero = await fx.issuedNumber(u.client);
  return ok(await u.client.from('factures').insert(fx.facture({ client_id: clientId, statut: 'emise', numero, date_emission: today, ...over })).select().single());
}

describe('a quote an issued invoice was made from', () => {
  let quote, invoice, free;
  before(async () => {
    quote = ok(await u.client.from('devis').insert(fx.devis({ client_id: clientId, statut: 'envoye', numero: unique('D') })).select().single());
    free = ok(await u.client.from('devis').insert(fx.devis({ client_id: clientId, statut: 'envoye', numero: unique('D') })).select().single());
    // A draft invoice locks nothing; the issued one does.
    ok(await u.client.from('factures').insert(fx.facture({ client_id: clientId, devis_id: free.id })).select().single());
    invoice = await issue({ devis_id: quote.id, devis_numero: quote.numero });
  });

  it('refuses every rewrite and every delete, and stays as it was', async () => {
    const attempts = [
      ['merge upsert by id: back to draft, lines emptied, total 1 €', 'POST', 'devis?on_conflict=id', { ...quote, statut: 'brouillon', lignes: [], total_ttc: 1 }, MERGE],
      ['merge upsert by id: total only', 'POST', 'devis?on_conflict=id', { id: quote.id, total_ttc: 1 }, MERGE],
      ['merge upsert by number, new id', 'POST', 'devis?on_conflict=user_id,numero', { ...fx.devis({ numero: quote.numero }), id: uuid() }, MERGE],
      ['merge upsert in a batch after a free quote', 'POST', 'devis?on_conflict=id', [{ ...free, titre: 'Libre' }, { ...quote, lignes: [] }], MERGE],
      ['update of its lines', 'PATCH', `devis?id=eq.${quote.id}`, { lignes: [], sous_total_ht: 0 }],
      ['update back to draft', 'PATCH', `devis?id=eq.${quote.id}`, { statut: 'brouillon' }],
      ['update of its client', 'PATCH', `devis?id=eq.${quote.id}`, { client_id: null }],
      ['bulk update of every quote', 'PATCH', `devis?user_id=eq.${u.id}`, { notes: 'Tout' }],
      ['delete', 'DELETE', `devis?id=eq.${quote.id}`],
      ['bulk delete of every quote', 'DELETE', `devis?user_id=eq.${u.id}`],
    ];
    const before = await all('devis');
    for (const [name, method, path, body, prefer] of attempts) {
      const res = await send(method, path, body, prefer);
      assert.ok(res.status >= 400 && res.status < 500, `${name}: refused, got ${res.status} ${res.text.slice(0, 300)}`);
      assert.ok(res.json?.message, `${name}: a message`);
      assert.deepEqual(await all('devis'), before, `${name}: quotes unchanged`);
    }
    const res = await send('PATCH', `devis?id=eq.${quote.id}`, { lignes: [] });
    assert.match(res.json.message, new RegExp(`Devis verrouillé.*${invoice.numero}`));
  });

  it('still moves along its life cycle: sent back whole as accepted, as the interface does once invoiced', async () => {
    const { id, created_at, updated_at, ...content } = ok(await u.client.from('devis').select('*').eq('id', quote.id).single());
    const saved = ok(await u.client.from('devis').update({ ...content, statut: 'accepte', updated_at: new Date().toISOString() }).eq('id', id).select().single());
    assert.equal(saved.statut, 'accepte');
    for (const k of ['lignes', 'total_ttc', 'numero', 'titre', 'client_id']) assert.deepEqual(saved[k], quote[k], k);
  });

  it('a quote whose invoice is still a draft changes as before', async () => {
    const res = await send('POST', 'devis?on_conflict=id', { ...free, titre: 'Nouveau titre', total_ttc: 2 }, MERGE);
    assert.equal(res.status, 201, res.text);
    assert.equal(res.json[0].titre, 'Nouveau titre');
  });
});

describe('issued numbers come from the counter', () => {
  it('a forged number or date is refused on every path and nothing is written', async () => {
    const draft = ok(await u.client.from('factures').insert(fx.facture({ client_id: clientId })).select().single());
    const imported = ok(await u.client.from('factures').insert(fx.facture({ client_id: clientId, statut: 'importee', numero: unique('HIST') })).select().single());
    const target = await issue();
    const grantedAvoir = await fx.issuedNumber(u.client, 'avoirs');
    const unused = await fx.issuedNumber(u.client);
    const before = { factures: await all('factures'), devis: await all('devis') };
    // Forged numbers end in 0: no value handed out here is carried by them.
    const attempts = [
      ['insert F-0 dated 2019', 'POST', 'factures', fx.facture({ statut: 'emise', numero: 'F-0', date_emission: '2019-03-01' })],
      ['insert of a number never handed out', 'POST', 'factures', fx.facture({ statut: 'payee', numero: `F${String(year).slice(-2)}999` })],
      ['insert without status (issued by default)', 'POST', 'factures', { ...fx.facture({ numero: 'F-70' }), statut: undefined }],
      ['insert of an issued invoice with a draft number', 'POST', 'factures', fx.facture({ statut: 'emise' })],
      ['insert of a handed-out number dated 2019', 'POST', 'factures', fx.facture({ statut: 'emise', numero: unused, date_emission: '2019-03-01' })],
      ['insert under a credit-note number', 'POST', 'factures', fx.facture({ statut: 'emise', numero: grantedAvoir })],
      ['insert of a number already used, written otherwise', 'POST', 'factures', fx.facture({ statut: 'emise', numero: `X-${/\d+$/.exec(target.numero)[0].slice(2)}` })],
      ['credit note inserted as a row', 'POST', 'factures', fx.facture({ statut: 'emise', numero: 'AV-10', avoir_de: target.id })],
      ['draft issued by update under a forged number', 'PATCH', `factures?id=eq.${draft.id}`, { statut: 'emise', numero: 'F-10' }],
      ['draft issued by upsert under a forged number', 'POST', 'factures?on_conflict=id', { ...draft, statut: 'envoyee', numero: 'F-20' }, MERGE],
      ['new row in an upsert batch', 'POST', 'factures?on_conflict=id', [fx.facture({ id: uuid() }), fx.facture({ id: uuid(), statut: 'emise', numero: 'F-30' })], MERGE],
      ['imported invoice turned issued', 'PATCH', `factures?id=eq.${imported.id}`, { statut: 'payee' }],
    ];
    for (const [name, method, path, body, prefer] of attempts) {
      const res = await send(method, path, body, prefer);
      assert.ok(res.status >= 400 && res.status < 500, `${name}: refused, got ${res.status} ${res.text.slice(0, 300)}`);
      assert.ok(res.json?.message, `${name}: a message`);
      assert.deepEqual(await all('factures'), before.factures, `${name}: invoices unchanged`);
    }
    const forged = await u.client.rpc('creer_avoir_facture', { p_facture_id: target.id, p_numero: 'AV-0', p_lignes: [], p_emetteur_snapshot: null });
    assert.equal(forged.status, 400, JSON.stringify(forged.error));
    assert.match(forged.error.message, /Numéro non attribué/);
    assert.deepEqual(await all('factures'), before.factures);
  });

  it('numbers handed out are issued once, on every path, and the credit note takes its own', async () => {
    const draft = ok(await u.client.from('factures').insert(fx.facture({ client_id: clientId })).select().single());
    const numero = await fx.issuedNumber(u.client);
    const issued = ok(await u.client.from('factures').update({ statut: 'emise', numero }).eq('id', draft.id).select().single());
    assert.deepEqual([issued.statut, issued.numero], ['emise', numero]);
    // The same value again under another decoration: it was taken.
    const again = await send('POST', 'factures', fx.facture({ statut: 'emise', numero: `Z${numero}` }));
    assert.equal(again.status, 400, again.text);
    const p_numero = await fx.issuedNumber(u.client, 'avoirs');
    const { avoir } = ok(await u.client.rpc('creer_avoir_facture', { p_facture_id: issued.id, p_numero, p_lignes: [], p_emetteur_snapshot: null }));
    assert.equal(avoir.numero, p_numero);
    // Life-cycle updates of issued rows go on as before.
    const paid = await issue();
    ok(await u.client.from('factures').update({ statut: 'payee', date_paiement: today, mode_paiement: 'virement' }).eq('id', paid.id));
  });

  it('a number taken first by an import never stops the owner’s next issue', async () => {
    const cle = `factures:${year}`;
    const current = ok(await u.client.from('compteurs').select('valeur').eq('cle', cle).single()).valeur;
    const yy = String(year).slice(-2);
    const next = (k) => `F${yy}${current + k}`;
    // The next two numbers, straight in: refused as issued, taken as imports.
    const forged = await send('POST', 'factures', fx.facture({ statut: 'emise', numero: next(1) }));
    assert.equal(forged.status, 400, forged.text);
    for (const k of [1, 2])
      ok(await u.client.from('factures').insert(fx.facture({ client_id: clientId, statut: 'importee', numero: next(k) })).select().single());
    const value = ok(await u.client.rpc('next_numero', { p_user_id: u.id, p_cle: cle, p_prefix: 'F' }));
    assert.equal(value, current + 3);
    const issued = ok(await u.client.from('factures').insert(fx.facture({ client_id: clientId, statut: 'emise', numero: next(3), date_emission: today })).select().single());
    assert.equal(issued.numero, next(3));
    // Another account's counter is its own.
    assert.equal(ok(await other.client.rpc('next_numero', { p_user_id: other.id, p_cle: cle, p_prefix: 'F' })), 1);
  });

  it('the import of historic invoices keeps their numbers and dates, in batches', async () => {
    const rows = Array.from({ length: 50 }, (_, i) =>
      fx.facture({ client_id: clientId, statut: 'importee', numero: `FAC-2019-${String(i + 1).padStart(3, '0')}`, date_emission: '2019-01-15', date_paiement: '2019-02-10' }),
    );
    const res = await send('POST', 'factures', rows, 'return=representation');
    assert.equal(res.status, 201, res.text.slice(0, 300));
    assert.deepEqual(
      res.json.map((f) => [f.numero, f.statut, f.date_emission]),
      rows.map((f) => [f.numero, 'importee', '2019-01-15']),
    );
    // Quotes keep their numbers and statuses too.
    const quote = await send('POST', 'devis', [fx.devis({ statut: 'accepte', numero: 'DEV-2019-001', date_emission: '2019-01-10' })]);
    assert.equal(quote.status, 201, quote.text);
  });
});
