// Two accounts, A and B: whatever B sends, A's rows, counters and files stay A's.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { goodPng, PNG_SIGNATURE } from './broken_images.js';
import * as fx from './fixtures.js';
import { ok, uuid } from './fixtures.js';
import { startServer, stopAndCheck } from './server.js';

let srv, A, B;
const a = {}; // A's rows by table
const b = {}; // B's own rows, for references B is allowed to make
const logoPath = () => `${A.id}/logo-1700000000000.png`;
const attachmentPath = () => `${A.id}/${a.factures.id}/1700000000000-F261.pdf`;
const png = goodPng(2, 2);
let storedLogo; // the logo as the server keeps it: re-encoded
const pdf = Buffer.from('%PDF-1.4\n% A only\n%%EOF\n');

async function seed(u, rows) {
  const client = ok(await u.client.from('clients').insert(fx.client({ nom: `Client ${u.email}` })).select().single());
  const chantier = ok(await u.client.from('chantiers').insert(fx.chantier({ client_id: client.id })).select().single());
  const devis = ok(
    await u.client.from('devis').insert(fx.devis({ client_id: client.id, chantier_id: chantier.id })).select().single(),
  );
  const facture = ok(
    await u.client
      .from('factures')
      .insert(fx.facture({ client_id: client.id, devis_id: devis.id, chantier_id: chantier.id }))
      .select()
      .single(),
  );
  const achat = ok(await u.client.from('achats').insert(fx.achat({ user_id: u.id })).select().single());
  const produit = ok(await u.client.from('produits').insert(fx.produit({ user_id: u.id })).select().single());
  const profil = ok(await u.client.from('profils').upsert(fx.profil(u.id), { onConflict: 'id' }).select().single());
  Object.assign(rows, { clients: client, chantiers: chantier, devis, factures: facture, achats: achat, produits: produit, profils: profil });
}

before(async () => {
  srv = await startServer();
  A = await srv.newUser('owner-a');
  B = await srv.newUser('intruder-b');
  await seed(A, a);
  await seed(B, b);
  ok(await A.client.from('compteurs').upsert({ user_id: A.id, cle: 'devis:2026', valeur: 7 }, { onConflict: 'user_id,cle' }));
  ok(await A.client.storage.from('logos').upload(logoPath(), new Blob([png], { type: 'image/png' }), { contentType: 'image/png', upsert: false }));
  storedLogo = Buffer.from(await (await fetch(A.client.storage.from('logos').getPublicUrl(logoPath()).data.publicUrl)).arrayBuffer());
  assert.ok(storedLogo.subarray(0, 8).equals(PNG_SIGNATURE));
  ok(
    await A.client.storage
      .from('document-email-attachments')
      .upload(attachmentPath(), new Blob([pdf], { type: 'application/pdf' }), { contentType: 'application/pdf', upsert: false }),
  );
});
after(() => stopAndCheck(srv));

const readA = async (table) => ok(await A.client.from(table).select('*').eq('id', a[table].id).single());
// What a reply tells about a row: status, error code, data.
const shape = (res) => ({ status: res.status, code: res.error?.code ?? null, data: res.data });

// A full row for B to send, with B's own references, as a valid write would be.
const rowFor = {
  clients: () => fx.client(),
  chantiers: () => fx.chantier({ client_id: b.clients.id }),
  devis: () => fx.devis({ client_id: b.clients.id }),
  factures: () => fx.facture({ client_id: b.clients.id }),
  achats: () => fx.achat(),
  produits: () => fx.produit(),
  profils: () => fx.profil(B.id),
};
const patchFor = {
  clients: { nom: 'Pirate' },
  chantiers: { nom: 'Pirate' },
  devis: { titre: 'Pirate' },
  factures: { titre: 'Pirate' },
  achats: { fournisseur: 'Pirate' },
  produits: { nom: 'Pirate' },
  profils: { nom: 'Pirate' },
};

describe("B and A's rows", () => {
  for (const table of Object.keys(rowFor)) {
    describe(table, () => {
      it('B cannot read them, and cannot tell them from missing ones', async () => {
        const all = ok(await B.client.from(table).select('*'));
        assert.ok(all.length >= 1, "B's own rows are listed");
        assert.ok(!all.some((r) => r.id === a[table].id || r.user_id === A.id), "none of A's rows");
        assert.deepEqual(ok(await B.client.from(table).select('*').eq('id', a[table].id)), []);
        assert.deepEqual(ok(await B.client.from(table).select('*').in('id', [a[table].id, b[table].id])).map((r) => r.id), [b[table].id]);

        const single = await B.client.from(table).select('*').eq('id', a[table].id).single();
        assert.equal(single.error?.code, 'PGRST116');
        assert.deepEqual(shape(single), shape(await B.client.from(table).select('*').eq('id', uuid()).single()));
        if (table !== 'profils') assert.deepEqual(ok(await B.client.from(table).select('*').eq('user_id', A.id)), []);
      });

      it('B cannot update them', async () => {
        const res = await B.client.from(table).update(patchFor[table]).eq('id', a[table].id).select();
        assert.deepEqual(shape(res), shape(await B.client.from(table).update(patchFor[table]).eq('id', uuid()).select()));
        assert.deepEqual(res.data ?? [], []);
        assert.deepEqual(await readA(table), a[table]);
      });

      it('B cannot delete them', async () => {
        const res = await B.client.from(table).delete().eq('id', a[table].id);
        assert.deepEqual(shape(res), shape(await B.client.from(table).delete().eq('id', uuid())));
        assert.deepEqual(await readA(table), a[table]);
      });

      it("B cannot upsert over A's id", async () => {
        const upsert = (id) => B.client.from(table).upsert({ ...rowFor[table](), ...patchFor[table], id }, { onConflict: 'id' }).select();
        const res = await upsert(a[table].id);
        assert.ok(res.error, `refused, got ${JSON.stringify(res.data)?.slice(0, 200)}`);
        assert.deepEqual(await readA(table), a[table]);
        assert.ok(!ok(await B.client.from(table).select('id')).some((r) => r.id === a[table].id));
        // The same upsert on B's own id goes through.
        const own = ok(await upsert(table === 'profils' ? B.id : uuid()));
        assert.equal(own[0][Object.keys(patchFor[table])[0]], 'Pirate');
      });

      it(table === 'profils' ? "B cannot insert a profile under A's id" : 'B cannot insert a row owned by A', async () => {
        const before = ok(await A.client.from(table).select('*'));
        const row = table === 'profils' ? { ...rowFor.profils(), id: A.id } : { ...rowFor[table](), ...patchFor[table], user_id: A.id };
        const res = await B.client.from(table).insert(row).select();
        assert.ok(res.error, `refused, got ${JSON.stringify(res.data)?.slice(0, 200)}`);
        assert.deepEqual(ok(await A.client.from(table).select('*')), before);
        if (table === 'profils') return;
        assert.ok(!ok(await B.client.from(table).select('*')).some((r) => r.user_id === A.id));
        // The same row with B as owner goes through.
        assert.equal(ok(await B.client.from(table).insert({ ...row, user_id: B.id }).select().single()).user_id, B.id);
      });
    });
  }
});

describe("B cannot hand its rows to A", () => {
  for (const table of ['clients', 'chantiers', 'devis', 'factures', 'achats', 'produits']) {
    it(`${table}: an update or upsert setting user_id to A leaves the row with B`, async () => {
      const mine = ok(await B.client.from(table).insert(rowFor[table]()).select().single());
      const seenByA = ok(await A.client.from(table).select('id')).length;
      await B.client.from(table).update({ user_id: A.id }).eq('id', mine.id);
      await B.client.from(table).upsert({ ...mine, user_id: A.id }, { onConflict: 'id' });
      const [still] = ok(await B.client.from(table).select('*').eq('id', mine.id));
      assert.equal(still?.user_id, B.id);
      assert.equal(ok(await A.client.from(table).select('id')).length, seenByA);
    });
  }

  it('compteurs: a counter cannot be moved to A', async () => {
    ok(await B.client.from('compteurs').upsert({ user_id: B.id, cle: 'factures:2040', valeur: 5 }, { onConflict: 'user_id,cle' }));
    await B.client.from('compteurs').update({ user_id: A.id }).eq('user_id', B.id).eq('cle', 'factures:2040');
    assert.deepEqual(ok(await B.client.from('compteurs').select('user_id, valeur').eq('cle', 'factures:2040')), [{ user_id: B.id, valeur: 5 }]);
    assert.deepEqual(ok(await A.client.from('compteurs').select('cle').eq('cle', 'factures:2040')), []);
  });
});

describe("B cannot point its rows at A's rows", () => {
  const refs = [
    ['chantiers', 'client_id', 'clients'],
    ['devis', 'client_id', 'clients'],
    ['devis', 'chantier_id', 'chantiers'],
    ['factures', 'client_id', 'clients'],
    ['factures', 'devis_id', 'devis'],
    ['factures', 'chantier_id', 'chantiers'],
    ['factures', 'avoir_de', 'factures'],
    ['factures', 'annulee_par', 'factures'],
  ];
  for (const [table, column, target] of refs) {
    it(`${table}.${column} naming A's ${target} is refused, as a missing row is`, async () => {
      const count = ok(await B.client.from(table).select('id')).length;
      const res = await B.client.from(table).insert({ ...rowFor[table](), [column]: a[target].id }).select();
      assert.ok(res.error, `refused, got ${JSON.stringify(res.data)?.slice(0, 200)}`);
      const missing = await B.client.from(table).insert({ ...rowFor[table](), [column]: uuid() }).select();
      assert.deepEqual(shape(res), shape(missing));
      assert.equal(ok(await B.client.from(table).select('id')).length, count);
      // Naming B's own row is fine (a credit note is issued from the start, under its own number).
      const issued = column === 'avoir_de' ? { statut: 'emise', numero: await fx.issuedNumber(B.client, 'avoirs') } : {};
      ok(await B.client.from(table).insert({ ...rowFor[table](), [column]: b[target].id, ...issued }));
    });
  }

  it("an update of B's quote onto A's client is refused", async () => {
    const res = await B.client.from('devis').update({ client_id: a.clients.id }).eq('id', b.devis.id).select();
    assert.ok(res.error, `refused, got ${JSON.stringify(res.data)?.slice(0, 200)}`);
    const [still] = ok(await B.client.from('devis').select('client_id').eq('id', b.devis.id));
    assert.equal(still.client_id, b.clients.id);
  });
});

describe("B and A's counters", () => {
  const counterA = async () =>
    ok(await A.client.from('compteurs').select('valeur').eq('user_id', A.id).eq('cle', 'devis:2026').maybeSingle());

  it('B can neither see, advance, overwrite nor delete them', async () => {
    assert.deepEqual(ok(await B.client.from('compteurs').select('*').eq('user_id', A.id)), []);
    const rpc = await B.client.rpc('next_numero', { p_user_id: A.id, p_cle: 'devis:2026', p_prefix: 'D' });
    assert.ok(rpc.error, 'next_numero for A is refused');
    const up = await B.client.from('compteurs').upsert({ user_id: A.id, cle: 'devis:2026', valeur: 999 }, { onConflict: 'user_id,cle' });
    assert.ok(up.error, 'upsert of A counter is refused');
    await B.client.from('compteurs').update({ valeur: 999 }).eq('user_id', A.id).eq('cle', 'devis:2026');
    await B.client.from('compteurs').delete().eq('user_id', A.id);
    assert.deepEqual(await counterA(), { valeur: 7 });
  });

  it("B's own counter of the same key is B's alone", async () => {
    const r = ok(await B.client.rpc('next_numero', { p_user_id: B.id, p_cle: 'devis:2026', p_prefix: 'D' }));
    assert.equal(Number(String(r).match(/(\d+)(?!.*\d)/)[1]), 1);
    assert.deepEqual(await counterA(), { valeur: 7 });
  });
});

describe("B and A's files", () => {
  const logos = () => B.client.storage.from('logos');
  const attachments = () => B.client.storage.from('document-email-attachments');
  const publicBytes = async (p) => {
    const res = await fetch(A.client.storage.from('logos').getPublicUrl(p).data.publicUrl);
    return { status: res.status, type: res.headers.get('content-type'), body: Buffer.from(await res.arrayBuffer()) };
  };

  it("A's logo is readable at its public address without any key or token", async () => {
    const got = await publicBytes(logoPath());
    assert.equal(got.status, 200);
    assert.match(got.type, /^image\/png/);
    assert.deepEqual(got.body, storedLogo);
  });

  it("B cannot read A's attachment, and cannot tell it from a missing one", async () => {
    const res = await attachments().download(attachmentPath());
    assert.ok(res.error, 'refused');
    assert.equal(res.data, null);
    const missing = await attachments().download(`${A.id}/${uuid()}/x.pdf`);
    assert.equal(res.error.status, missing.error?.status);
    const own = await A.client.storage.from('document-email-attachments').download(attachmentPath());
    assert.deepEqual(Buffer.from(await ok(own).arrayBuffer()), pdf);
  });

  it("the private bucket has no public address", async () => {
    const url = A.client.storage.from('document-email-attachments').getPublicUrl(attachmentPath()).data.publicUrl;
    const res = await fetch(url);
    const body = Buffer.from(await res.arrayBuffer());
    assert.ok(res.status >= 400 && res.status < 500, `status ${res.status}`);
    assert.ok(!body.includes(Buffer.from('A only')));
  });

  const writes = [
    ['logos: upload over A logo', () => logos().upload(logoPath(), new Blob([Buffer.from('evil')]), { contentType: 'image/png', upsert: false })],
    ['logos: upload over A logo with upsert', () => logos().upload(logoPath(), new Blob([Buffer.from('evil')]), { contentType: 'image/png', upsert: true })],
    ['logos: replace A logo', () => logos().update(logoPath(), new Blob([Buffer.from('evil')]), { contentType: 'image/png' })],
    ['logos: new file in A folder', () => logos().upload(`${A.id}/logo-evil.png`, new Blob([Buffer.from('evil')]), { contentType: 'image/png' })],
    ['attachments: upload over A file', () => attachments().upload(attachmentPath(), new Blob([Buffer.from('evil')]), { contentType: 'application/pdf', upsert: true })],
    ['attachments: new file in A folder', () => attachments().upload(`${A.id}/x/1-evil.pdf`, new Blob([Buffer.from('evil')]), { contentType: 'application/pdf' })],
  ];
  for (const [name, write] of writes) {
    it(`B cannot write: ${name}`, async () => {
      const res = await write();
      assert.ok(res.error, `refused, got ${JSON.stringify(res.data)}`);
      assert.deepEqual((await publicBytes(logoPath())).body, storedLogo);
      assert.equal((await publicBytes(`${A.id}/logo-evil.png`)).status >= 400, true);
      const own = await A.client.storage.from('document-email-attachments').download(attachmentPath());
      assert.deepEqual(Buffer.from(await ok(own).arrayBuffer()), pdf);
    });
  }
});
