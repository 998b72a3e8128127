import assert from 'node:assert/strict';
import fsp from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import * as fx from './fixtures.js';
import { ISO_MS, UUID, expectError, ok, unique, uuid } from './fixtures.js';
import { startServer, stopAndCheck } from './server.js';

let srv, outbox;
before(async () => {
  outbox = await fsp.mkdtemp(path.join(os.tmpdir(), 'tolvane-outbox-'));
  srv = await startServer({ env: { TOLVANE_MAIL_OUTBOX: outbox, TOLVANE_MAIL_FROM: 'BRELANE <noreply@example.com>', TOLVANE_CONFIRM_EMAIL: 'false' } });
});
after(async () => {
  await stopAndCheck(srv);
  await fsp.rm(outbox, { recursive: true, force: true });
});

const recent = (iso) => Math.abs(Date.parse(iso) - Date.now()) < 5 * 60 * 1000;
const sortedKeys = (o) => Object.keys(o).sort();

// Each table with a row as the application writes it and a later change.
// refs: the user's own client and work site, for the reference columns.
const TABLES = [
  {
    table: 'clients',
    make: () => fx.client({ nom: unique('Client') }),
    change: { ville: 'Marseille', adresse_livraison: '9 quai du Port', telephone: null },
  },
  {
    table: 'chantiers',
    make: (refs) => fx.chantier({ client_id: refs.client }),
    change: { statut: 'termine', date_fin_reelle: '2026-04-02', depenses_ht: 1234.5 },
  },
  {
    table: 'devis',
    make: (refs) => fx.devis({ client_id: refs.client, chantier_id: refs.chantier }),
    change: { titre: 'Salle de bains (v2)', lignes: [{ id: 'x', type: 'texte', description: 'Note' }], total_ttc: 0, acomptes: [] },
  },
  {
    table: 'factures',
    make: (refs) => fx.facture({ client_id: refs.client, chantier_id: refs.chantier }),
    change: {
      facturx_generated: true,
      sous_type: null,
      situation_numero: null,
      emetteur_snapshot: null,
      chorus_date_envoi: '2026-03-20T10:11:12.345Z',
      total_ttc: 1199.99,
    },
  },
  { table: 'achats', make: () => fx.achat({ fournisseur: unique('Fournisseur') }), change: { tva_deductible: true, montant_ht: 250.75 } },
  { table: 'produits', make: () => fx.produit(), change: { prix_ht: 9.99, unite: 'u', description: 'Hydro' } },
];

describe('insert, read, update and delete on every table', () => {
  let u, refs;
  before(async () => {
    u = await srv.newUser('crud');
    const c = ok(await u.client.from('clients').insert(fx.client()).select().single());
    const ch = ok(await u.client.from('chantiers').insert(fx.chantier({ client_id: c.id })).select().single());
    refs = { client: c.id, chantier: ch.id };
  });

  for (const { table, make, change } of TABLES) {
    it(`${table}: values keep their JSON types, the owner and timestamps are filled in`, async () => {
      const row = make(refs);
      const created = ok(await u.client.from(table).insert(row).select().single());
      assert.match(created.id, UUID);
      assert.equal(created.user_id, u.id, 'user_id is the caller even when not sent');
      assert.match(created.created_at, ISO_MS);
      assert.match(created.updated_at, ISO_MS);
      if (!('created_at' in row)) assert.ok(recent(created.created_at), created.created_at);
      for (const [k, v] of Object.entries(row)) assert.deepEqual(created[k], v, `${table}.${k}`);

      const [read] = ok(await u.client.from(table).select('*').eq('id', created.id));
      assert.deepEqual(read, created);

      const updated = ok(
        await u.client.from(table).update({ ...change, updated_at: new Date().toISOString() }).eq('id', created.id).select().single(),
      );
      for (const [k, v] of Object.entries(created)) {
        if (k === 'updated_at') continue;
        assert.deepEqual(updated[k], k in change ? change[k] : v, `${table}.${k} after update`);
      }

      ok(await u.client.from(table).delete().eq('id', created.id));
      assert.deepEqual(ok(await u.client.from(table).select('*').eq('id', created.id)), []);
      // The other rows of the user are untouched.
      if (table === 'clients') assert.equal(ok(await u.client.from(table).select('id').eq('id', refs.client)).length, 1);
    });
  }

  it('an update or delete matching no row changes nothing and is not an error', async () => {
    const res = await u.client.from('clients').update({ nom: 'X' }).eq('id', uuid()).select();
    assert.deepEqual(ok(res), []);
    ok(await u.client.from('clients').delete().eq('id', uuid()));
    assert.equal(ok(await u.client.from('clients').select('id').eq('id', refs.client)).length, 1);
  });
});

describe('select: columns, filters, ordering, limit', () => {
  let u;
  const names = ['Martin', 'Bernard', 'Petit', 'Dubois, Jean', "L'Hôte"];
  before(async () => {
    u = await srv.newUser('select');
    ok(await u.client.from('clients').insert(names.map((nom, i) => fx.client({ nom, ville: i % 2 ? 'Lyon' : 'Nantes' }))));
  });

  it('named columns give exactly those columns', async () => {
    const rows = ok(await u.client.from('clients').select('id, nom').order('nom'));
    assert.equal(rows.length, names.length);
    for (const r of rows) assert.deepEqual(sortedKeys(r), ['id', 'nom']);
  });

  it('a read without a filter returns the caller rows ordered as asked', async () => {
    const asc = ok(await u.client.from('clients').select('*').order('nom', { ascending: true }));
    assert.deepEqual(asc.map((r) => r.nom), [...names].sort());
    assert.ok(asc.every((r) => r.user_id === u.id));
    const desc = ok(await u.client.from('clients').select('nom').order('nom', { ascending: false }));
    assert.deepEqual(desc.map((r) => r.nom), [...names].sort().reverse());
  });

  it('limit keeps the first rows of the ordering', async () => {
    const rows = ok(await u.client.from('clients').select('nom').order('nom').limit(2));
    assert.deepEqual(rows.map((r) => r.nom), [...names].sort().slice(0, 2));
  });

  const filterCases = [
    ['eq on text', (q) => q.eq('ville', 'Lyon'), names.filter((_, i) => i % 2)],
    ['eq with a quote in the value', (q) => q.eq('nom', "L'Hôte"), ["L'Hôte"]],
    ['in with a comma inside a value', (q) => q.in('nom', ['Dubois, Jean', 'Petit', 'Absent']), ['Dubois, Jean', 'Petit']],
    ['eq and in together', (q) => q.eq('ville', 'Nantes').in('nom', ['Martin', 'Bernard']), ['Martin']],
    ['eq matching nothing', (q) => q.eq('nom', 'Nobody'), []],
    ['in with an empty list', (q) => q.in('nom', []), []],
  ];
  for (const [name, apply, expected] of filterCases) {
    it(`filter: ${name}`, async () => {
      const rows = ok(await apply(u.client.from('clients').select('nom')).order('nom'));
      assert.deepEqual(rows.map((r) => r.nom), [...expected].sort());
    });
  }

  it('eq and in on uuid columns', async () => {
    const all = ok(await u.client.from('clients').select('id, nom').order('nom'));
    const one = ok(await u.client.from('clients').select('nom').eq('id', all[2].id));
    assert.deepEqual(one, [{ nom: all[2].nom }]);
    const two = ok(await u.client.from('clients').select('nom').in('id', [all[0].id, all[4].id, uuid()]).order('nom'));
    assert.deepEqual(two.map((r) => r.nom), [all[0].nom, all[4].nom]);
    assert.equal(ok(await u.client.from('clients').select('id').eq('user_id', u.id)).length, names.length);
  });

  it('ordering on two columns, each with its own direction', async () => {
    const t = (n) => `2026-01-01T00:00:0${n}.000Z`;
    const rows = [
      { tag: 'r1', date_facture: '2026-01-10', created_at: t(1) },
      { tag: 'r2', date_facture: '2026-03-01', created_at: t(1) },
      { tag: 'r3', date_facture: '2026-03-01', created_at: t(2) },
      { tag: 'r4', date_facture: '2026-02-15', created_at: t(3) },
    ];
    ok(await u.client.from('achats').insert(rows.map(({ tag, ...r }) => fx.achat({ ...r, fournisseur: tag, user_id: u.id }))));
    const cases = [
      [false, false, ['r3', 'r2', 'r4', 'r1']],
      [false, true, ['r2', 'r3', 'r4', 'r1']],
      [true, false, ['r1', 'r4', 'r3', 'r2']],
    ];
    for (const [dateAsc, createdAsc, expected] of cases) {
      const got = ok(
        await u.client
          .from('achats')
          .select('*')
          .eq('user_id', u.id)
          .order('date_facture', { ascending: dateAsc })
          .order('created_at', { ascending: createdAsc }),
      );
      assert.deepEqual(got.map((r) => r.fournisseur), expected, `date ${dateAsc ? 'asc' : 'desc'}, created ${createdAsc ? 'asc' : 'desc'}`);
    }
  });

  it('documents come newest first by created_at', async () => {
    const v = await srv.newUser('order-docs');
    const c = ok(await v.client.from('clients').insert(fx.client()).select('id').single());
    const stamps = ['2026-02-01T08:00:00.000Z', '2026-03-01T08:00:00.000Z', '2026-01-01T08:00:00.000Z'];
    for (const table of ['devis', 'factures', 'chantiers']) {
      const make = { devis: fx.devis, factures: fx.facture, chantiers: fx.chantier }[table];
      for (const created_at of stamps) ok(await v.client.from(table).insert(make({ client_id: c.id, created_at })));
      const got = ok(await v.client.from(table).select('*').order('created_at', { ascending: false }));
      assert.deepEqual(got.map((r) => r.created_at), [...stamps].sort().reverse(), table);
    }
  });
});

describe('timestamps', () => {
  it('come back in UTC with milliseconds whatever offset they were sent with', async () => {
    const u = await srv.newUser('stamps');
    const cases = [
      ['2026-01-01T01:00:00+01:00', '2026-01-01T00:00:00.000Z'],
      ['2026-06-30T23:59:59.5Z', '2026-06-30T23:59:59.500Z'],
      ['2026-03-10T08:15:30.123-02:30', '2026-03-10T10:45:30.123Z'],
    ];
    for (const [sent, expected] of cases) {
      const row = ok(await u.client.from('achats').insert(fx.achat({ created_at: sent })).select('created_at').single());
      assert.equal(row.created_at, expected, sent);
    }
  });
});

describe('single and maybeSingle reads', () => {
  it('profile: no row gives PGRST116 to single and null to maybeSingle, one row gives the object', async () => {
    const u = await srv.newUser('single');
    const none = await u.client.from('profils').select('*').eq('id', u.id).single();
    expectError(none, 'PGRST116');
    assert.equal(none.status, 406);
    assert.equal(none.data, null);
    const maybe = await u.client.from('profils').select('numbering_config').eq('id', u.id).maybeSingle();
    assert.equal(maybe.error, null);
    assert.equal(maybe.data, null);

    ok(await u.client.from('profils').upsert(fx.profil(u.id), { onConflict: 'id' }));
    const one = ok(await u.client.from('profils').select('*').eq('id', u.id).single());
    assert.equal(one.id, u.id);
    assert.equal(one.nom, 'Bâtiments Martin');
    const cfg = ok(await u.client.from('profils').select('numbering_config').eq('id', u.id).maybeSingle());
    assert.deepEqual(cfg, { numbering_config: null });
  });

  it('single over several rows is PGRST116 too', async () => {
    const u = await srv.newUser('many');
    ok(await u.client.from('produits').insert([fx.produit({ nom: 'A' }), fx.produit({ nom: 'B' })]));
    const res = await u.client.from('produits').select('*').single();
    expectError(res, 'PGRST116');
    assert.equal(res.data, null);
  });
});

describe('upserts', () => {
  it('company profile on id: creates, then merges only the columns sent', async () => {
    const u = await srv.newUser('profil');
    const first = ok(await u.client.from('profils').upsert(fx.profil(u.id), { onConflict: 'id' }).select().single());
    assert.equal(first.id, u.id);
    assert.equal(first.option_tva_debits, true);
    assert.equal(first.franchise_tva, false);
    assert.equal(first.taux_acompte_defaut, 30);
    assert.match(first.created_at, ISO_MS);

    ok(await u.client.from('profils').upsert({ id: u.id, nom: 'Martin SAS', franchise_tva: true }, { onConflict: 'id' }));
    const rows = ok(await u.client.from('profils').select('*'));
    assert.equal(rows.length, 1);
    assert.equal(rows[0].nom, 'Martin SAS');
    assert.equal(rows[0].franchise_tva, true);
    assert.equal(rows[0].siret, '12345678901234', 'a column not sent keeps its value');
    assert.equal(rows[0].created_at, first.created_at);
  });

  it('company profile updates: numbering settings as JSON, version stamp, logo cleared', async () => {
    const u = await srv.newUser('profil-upd');
    ok(await u.client.from('profils').upsert(fx.profil(u.id, { logo_url: 'http://x/logo.png' }), { onConflict: 'id' }));
    const numbering_config = {
      devis: { prefix: 'D', pattern: '{PREFIX}{YY}{#}', period: 'yearly' },
      factures: { prefix: 'FAC-', pattern: '{PREFIX}{YYYY}-{####}', period: 'monthly' },
      avoirs: { prefix: 'AV', pattern: '{PREFIX}{YY}{#}', period: 'continuous' },
    };
    const seen = new Date().toISOString();
    ok(await u.client.from('profils').update({ numbering_config }).eq('id', u.id));
    ok(await u.client.from('profils').update({ app_version: '1.4.2', app_last_seen_at: seen, updated_at: seen }).eq('id', u.id));
    ok(await u.client.from('profils').update({ logo_url: null }).eq('id', u.id));
    const p = ok(await u.client.from('profils').select('*').eq('id', u.id).single());
    assert.deepEqual(p.numbering_config, numbering_config);
    assert.equal(p.app_version, '1.4.2');
    assert.equal(p.app_last_seen_at, seen);
    assert.equal(p.logo_url, null);
  });

  it('counters on user_id,cle: one row per key, value read back as a number', async () => {
    const u = await srv.newUser('compteur');
    const read = async (cle) => ok(await u.client.from('compteurs').select('valeur').eq('user_id', u.id).eq('cle', cle).maybeSingle());
    assert.equal(await read('devis:2026'), null);
    ok(await u.client.from('compteurs').upsert({ user_id: u.id, cle: 'devis:2026', valeur: 12 }, { onConflict: 'user_id,cle' }));
    ok(await u.client.from('compteurs').upsert({ user_id: u.id, cle: 'devis:2026', valeur: 15 }, { onConflict: 'user_id,cle' }));
    ok(await u.client.from('compteurs').upsert({ user_id: u.id, cle: 'factures:2026-T1', valeur: 3 }, { onConflict: 'user_id,cle' }));
    assert.deepEqual(await read('devis:2026'), { valeur: 15 });
    assert.deepEqual(await read('factures:2026-T1'), { valeur: 3 });
    assert.equal(ok(await u.client.from('compteurs').select('*').eq('cle', 'devis:2026')).length, 1);
  });

  it('clients on id (backup restore): inserts with the given id and timestamps, then replaces', async () => {
    const u = await srv.newUser('restore');
    const id = uuid();
    const stamps = { created_at: '2024-05-06T07:08:09.123Z', updated_at: '2024-06-07T08:09:10.456Z' };
    const row = { ...fx.client({ nom: 'Restauré' }), id, user_id: u.id, ...stamps };
    ok(await u.client.from('clients').upsert([row], { onConflict: 'id' }));
    ok(await u.client.from('clients').upsert([{ ...row, nom: 'Restauré 2' }], { onConflict: 'id' }));
    const rows = ok(await u.client.from('clients').select('*'));
    assert.equal(rows.length, 1);
    assert.equal(rows[0].id, id);
    assert.equal(rows[0].nom, 'Restauré 2');
    assert.equal(rows[0].created_at, stamps.created_at);
    assert.equal(rows[0].updated_at, stamps.updated_at);
  });
});

describe('batch inserts of the data import', () => {
  it('sixty clients in two calls of 50 and 10', async () => {
    const u = await srv.newUser('import');
    const rows = Array.from({ length: 60 }, (_, i) => ({ ...fx.client({ nom: `Client ${String(i).padStart(2, '0')}` }), user_id: u.id }));
    for (const batch of [rows.slice(0, 50), rows.slice(50)]) {
      const res = await u.client.from('clients').insert(batch);
      assert.equal(res.error, null, JSON.stringify(res.error));
      assert.equal(res.status, 201);
    }
    const stored = ok(await u.client.from('clients').select('*').order('nom'));
    assert.deepEqual(stored.map((r) => r.nom), rows.map((r) => r.nom));
    assert.equal(new Set(stored.map((r) => r.id)).size, 60);
    assert.ok(stored.every((r) => r.user_id === u.id && r.email === 'alice@example.com'));
  });

  it('missing clients inserted in one call return id, nom, entreprise, email in order', async () => {
    const u = await srv.newUser('import-clients');
    const now = new Date().toISOString();
    const wanted = [
      { nom: 'Zeta BTP', entreprise: 'Zeta BTP', email: 'z@example.com' },
      { nom: 'alpha@example.com', entreprise: 'alpha@example.com', email: 'alpha@example.com' },
      { nom: 'Gamma', entreprise: 'Gamma', email: null },
    ];
    const res = await u.client
      .from('clients')
      .insert(wanted.map((w) => ({ ...w, user_id: u.id, created_at: now, updated_at: now })))
      .select('id, nom, entreprise, email');
    const got = ok(res);
    assert.equal(got.length, 3);
    got.forEach((r, i) => {
      assert.deepEqual(sortedKeys(r), ['email', 'entreprise', 'id', 'nom']);
      assert.match(r.id, UUID);
      assert.deepEqual({ nom: r.nom, entreprise: r.entreprise, email: r.email }, wanted[i]);
    });
    const lookup = ok(await u.client.from('clients').select('id, nom, entreprise, email').eq('user_id', u.id));
    assert.deepEqual(new Set(lookup.map((r) => r.id)), new Set(got.map((r) => r.id)));
  });

  it('imported invoices and quotes keep their own numbers; one bad row fails its whole batch', async () => {
    const u = await srv.newUser('import-docs');
    const c = ok(await u.client.from('clients').insert(fx.client()).select('id').single());
    const inv = (numero) => fx.facture({ numero, statut: 'importee', client_id: c.id, user_id: u.id, emetteur_snapshot: null });
    ok(await u.client.from('factures').insert([inv('F-2019-001'), inv('F-2019-002')]));
    ok(await u.client.from('devis').insert([fx.devis({ numero: 'D-2019-001', statut: 'importe', client_id: c.id, user_id: u.id })]));

    const bad = await u.client.from('factures').insert([inv('F-2019-003'), inv('F-2019-004'), inv('F-2019-001')]);
    expectError(bad, '23505');
    const stored = ok(await u.client.from('factures').select('numero, statut').order('numero'));
    assert.deepEqual(stored, [
      { numero: 'F-2019-001', statut: 'importee' },
      { numero: 'F-2019-002', statut: 'importee' },
    ]);
    assert.deepEqual(ok(await u.client.from('devis').select('numero, statut')), [{ numero: 'D-2019-001', statut: 'importe' }]);
  });
});

describe('document numbers are unique per user and kind', () => {
  let a, b, clientA, clientB;
  before(async () => {
    a = await srv.newUser('dupa');
    b = await srv.newUser('dupb');
    clientA = ok(await a.client.from('clients').insert(fx.client()).select('id').single()).id;
    clientB = ok(await b.client.from('clients').insert(fx.client()).select('id').single()).id;
  });
  const make = { devis: fx.devis, factures: fx.facture };
  const isDuplicateNumber = (e) =>
    e.code === '23505' && `${e.message} ${e.details} ${e.constraint ?? ''}`.toLowerCase().includes('numero');

  for (const table of ['devis', 'factures']) {
    it(`${table}: a second insert with the same number is refused as a duplicate number`, async () => {
      const numero = unique('N');
      ok(await a.client.from(table).insert(make[table]({ numero, client_id: clientA })));
      const res = await a.client.from(table).insert(make[table]({ numero, client_id: clientA })).select().single();
      expectError(res, '23505');
      assert.equal(res.status, 409);
      assert.ok(isDuplicateNumber(res.error), JSON.stringify(res.error));
      assert.equal(ok(await a.client.from(table).select('id').eq('numero', numero)).length, 1);
    });

    it(`${table}: an update onto a number already used is refused`, async () => {
      const taken = unique('N');
      ok(await a.client.from(table).insert(make[table]({ numero: taken, client_id: clientA })));
      const other = ok(await a.client.from(table).insert(make[table]({ client_id: clientA })).select().single());
      const res = await a.client.from(table).update({ numero: taken }).eq('id', other.id).select();
      expectError(res, '23505');
      assert.ok(isDuplicateNumber(res.error), JSON.stringify(res.error));
      const [still] = ok(await a.client.from(table).select('numero').eq('id', other.id));
      assert.equal(still.numero, other.numero);
    });

    it(`${table}: the same number is accepted for another user`, async () => {
      const numero = unique('N');
      ok(await a.client.from(table).insert(make[table]({ numero, client_id: clientA })));
      const row = ok(await b.client.from(table).insert(make[table]({ numero, client_id: clientB })).select().single());
      assert.equal(row.numero, numero);
      assert.equal(row.user_id, b.id);
    });
  }

  it('racing inserts of one number: exactly one wins', async () => {
    const numero = unique('N');
    const results = await Promise.all(Array.from({ length: 10 }, () => a.client.from('devis').insert(fx.devis({ numero, client_id: clientA }))));
    assert.equal(results.filter((r) => !r.error).length, 1);
    assert.ok(results.filter((r) => r.error).every((r) => isDuplicateNumber(r.error)), JSON.stringify(results.map((r) => r.error)));
    assert.equal(ok(await a.client.from('devis').select('id').eq('numero', numero)).length, 1);
  });

  it('a quote and an invoice may share a number', async () => {
    const numero = unique('N');
    ok(await a.client.from('devis').insert(fx.devis({ numero, client_id: clientA })));
    ok(await a.client.from('factures').insert(fx.facture({ numero, client_id: clientA })));
  });
});

describe('unknown tables and columns', () => {
  let u;
  before(async () => {
    u = await srv.newUser('unknown');
  });

  it('unknown table: PGRST205 for read and write', async () => {
    for (const res of [
      await u.client.from('pas_une_table').select('*'),
      await u.client.from('pas_une_table').insert({ a: 1 }),
    ]) {
      expectError(res, 'PGRST205');
      assert.equal(res.status, 404);
      assert.ok(res.error.message.includes('pas_une_table'), res.error.message);
    }
  });

  const columnCases = [
    ['select', ['PGRST204', '42703'], (q) => q.select('nom, pas_une_colonne')],
    ['filter', ['PGRST204', '42703'], (q) => q.select('nom').eq('pas_une_colonne', 'x')],
    ['order', ['PGRST204', '42703'], (q) => q.select('nom').order('pas_une_colonne')],
    ['insert', ['PGRST204'], (q) => q.insert({ nom: 'X', pas_une_colonne: 'x' }).select()],
    ['update', ['PGRST204'], (q) => q.update({ pas_une_colonne: 'x' }).eq('nom', 'X').select()],
    ['upsert', ['PGRST204'], (q) => q.upsert({ id: uuid(), nom: 'X', pas_une_colonne: 'x' }, { onConflict: 'id' }).select()],
  ];
  for (const [verb, codes, build] of columnCases) {
    it(`unknown column in ${verb}: a 400 naming the column`, async () => {
      const res = await build(u.client.from('clients'));
      assert.ok(res.error, 'an error');
      assert.equal(res.status, 400);
      assert.ok(codes.includes(res.error.code), `code ${res.error.code}`);
      assert.ok(res.error.message.includes('pas_une_colonne'), res.error.message);
      for (const k of ['code', 'message', 'details', 'hint']) assert.ok(k in res.error, `error has ${k}`);
    });
  }

  it('nothing was written by the refused writes', async () => {
    assert.deepEqual(ok(await u.client.from('clients').select('id')), []);
  });
});

describe('sending log', () => {
  let u, other, doc;
  const query = (client, ids) =>
    client
      .from('resend_log')
      .select('document_id, sent_at, to_email, statut')
      .in('document_id', ids)
      .eq('statut', 'sent')
      .order('sent_at', { ascending: false });
  before(async () => {
    u = await srv.newUser('emaillog');
    other = await srv.newUser('emaillog-other');
    const c = ok(await u.client.from('clients').insert(fx.client()).select('id').single());
    doc = ok(await u.client.from('factures').insert(fx.facture({ client_id: c.id, statut: 'emise', numero: await fx.granted(u.client, 'F261') })).select().single());
  });

  it('reads nothing for documents never sent', async () => {
    assert.deepEqual(ok(await query(u.client, [doc.id, uuid()])), []);
  });

  it('lists the sent documents, newest first, to their owner only', async () => {

    const pdf = Buffer.from('%PDF-1.4\n%test\n%%EOF\n');
    for (const to of ['first@example.com', 'second@example.com']) {
      const pdfStoragePath = `${u.id}/${doc.id}/${Date.now()}-F261.pdf`;
      ok(await u.client.storage.from('document-email-attachments').upload(pdfStoragePath, new Blob([pdf], { type: 'application/pdf' }), { contentType: 'application/pdf', upsert: false }));
      const sent = await u.client.functions.invoke('send-document-email', {
        body: {
          to,
          subject: 'Facture F261',
          body: '<p>Bonjour,</p><p>Veuillez trouver la facture.</p>',
          pdfFilename: 'F261.pdf',
          type: 'facture',
          numero: 'F261',
          senderName: 'Bâtiments Martin',
          documentId: doc.id,
          pdfStoragePath,
        },
      });
      if (sent.error) assert.fail(`send-document-email: ${sent.error.message} ${await sent.error.context?.text?.()}`);
      await new Promise((r) => setTimeout(r, 5));
    }

    const log = ok(await query(u.client, [doc.id, uuid()]));
    assert.equal(log.length, 2);
    for (const r of log) {
      assert.deepEqual(sortedKeys(r), ['document_id', 'sent_at', 'statut', 'to_email']);
      assert.equal(r.document_id, doc.id);
      assert.equal(r.statut, 'sent');
      assert.match(r.sent_at, ISO_MS);
    }
    assert.ok(log[0].sent_at >= log[1].sent_at);
    assert.equal(log[0].to_email, 'second@example.com');
    assert.deepEqual(ok(await query(other.client, [doc.id])), []);
  });
});
