// Operator functions: refused to everyone but an active operator, each action
// by an operator leaves exactly one row in the audit journal (consultations
// are counted apart, out of the default listing). The first
// operator is made by the server's own command, and takes effect for the
// account that has proven the mailbox of its address.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { after, before, describe, it } from 'node:test';
import * as fx from './fixtures.js';
import { ok } from './fixtures.js';
import { serverBinary, startServer, stopAndCheck } from './server.js';

let srv, owner, customer, invoice;

const addOperator = (email, role) =>
  execFileSync(serverBinary(), ['--data', srv.dataDir, 'admin', 'add-operator', email, '--role', role], {
    env: { ...process.env, ...srv.commandEnv },
  }).toString();

const auditCount = async () => ok(await owner.client.rpc('admin_get_audit_log', { p_limit: 500 })).length;

before(async () => {
  // Accounts need no confirmation here; the owner proves the mailbox with a recovery link.
  srv = await startServer({ outbox: true, env: { TOLVANE_CONFIRM_EMAIL: 'false' } });
  owner = await srv.provenUser('owner');
  customer = await srv.newUser('customer');
  assert.match(addOperator(owner.email.toUpperCase(), 'owner'), /ajoute/);
  const client = ok(await customer.client.from('clients').insert(fx.client()).select('id').single());
  invoice = ok(
    await customer.client.from('factures').insert(fx.facture({ client_id: client.id, statut: 'emise', numero: await fx.granted(customer.client, 'F2601') })).select().single(),
  );
});
after(() => stopAndCheck(srv));

describe('operator functions', () => {
  const calls = () => [
    ['admin_list_users', {}],
    ['admin_list_admins', {}],
    ['admin_get_audit_log', { p_limit: 5 }],
    ['admin_upsert_admin_user', { p_email: 'aide@brelane.test', p_role: 'support' }],
    ['admin_toggle_admin_user', { p_email: 'aide@brelane.test', p_actif: false }],
    ['admin_get_user_support', { p_user_id: customer.id }],
    ['admin_update_user_profile', { p_user_id: customer.id, p_patch: { nom: 'SARL Renov', taux_tva_defaut: 10 } }],
    ['admin_search_factures', { p_user_id: customer.id, p_query: 'F26' }],
    ['admin_retour_brouillon', { p_facture_id: invoice.id }],
    ['admin_reset_compteur', { p_user_id: customer.id, p_cle: 'factures', p_valeur: 4 }],
  ];

  it('is_admin tells the operator from the business user', async () => {
    assert.equal(ok(await owner.client.rpc('is_admin')), true);
    assert.equal(ok(await customer.client.rpc('is_admin')), false);
  });

  it('refuses a business user, writes nothing and leaves no audit row', async () => {
    const before = await auditCount();
    for (const [fn, args] of calls()) {
      const { data, error } = await customer.client.rpc(fn, args);
      assert.ok(error, `${fn} answered ${JSON.stringify(data)}`);
      assert.equal(error.code, '42501', fn);
    }
    // Refusals leave no row; the journal's own reads are not listed with actions.
    assert.equal(await auditCount(), before);
    assert.equal(ok(await customer.client.from('factures').select('statut').eq('id', invoice.id).single()).statut, 'emise');
  });

  it('works for the operator, one audit row per action, naming the account', async () => {
    const reads = ['admin_list_users', 'admin_list_admins', 'admin_get_audit_log', 'admin_get_user_support', 'admin_search_factures'];
    for (const [fn, args] of calls()) {
      const before = await auditCount();
      const { error } = await owner.client.rpc(fn, args);
      assert.equal(error, null, `${fn}: ${error?.message}`);
      assert.equal(await auditCount(), before + (reads.includes(fn) ? 0 : 1), fn);
    }
    const log = ok(await owner.client.rpc('admin_get_audit_log', { p_limit: 50 }));
    const reset = log.find((r) => r.action === 'admin_reset_compteur');
    assert.equal(reset.detail.user_id, customer.id);
    assert.equal(reset.admin_email, owner.email.toLowerCase());
    const back = ok(await customer.client.from('factures').select('statut, numero').eq('id', invoice.id).single());
    assert.deepEqual(back, { statut: 'brouillon', numero: 'F2601' });
    const profile = ok(await customer.client.from('profils').select('nom').single());
    assert.equal(profile.nom, 'SARL Renov');
  });

  it('an operator cannot switch off their own access', async () => {
    const { error } = await owner.client.rpc('admin_toggle_admin_user', { p_email: owner.email, p_actif: false });
    assert.match(error.message, /propre acces/);
    assert.equal(ok(await owner.client.rpc('is_admin')), true);
  });

  it('refuses to set a counter below a number already issued under it, which would jam the account', async () => {
    const artisan = await srv.newUser('compteur');
    const today = new Date().toISOString().slice(0, 10);
    const numero = `F${today.slice(2, 4)}07`;
    await fx.granted(artisan.client, numero);
    ok(await artisan.client.from('factures').insert(fx.facture({ statut: 'emise', numero, date_emission: today })).select('id').single());
    const reset = (p_cle, p_valeur) => owner.client.rpc('admin_reset_compteur', { p_user_id: artisan.id, p_cle, p_valeur });
    const counter = async () => ok(await artisan.client.from('compteurs').select('cle, valeur')).find((c) => /^factures(:\d{4})?$/.test(c.cle));

    const before = await auditCount();
    const { error } = await reset('factures', 6);
    assert.equal(error?.code, 'P0001');
    assert.match(error.message, new RegExp(`^Le numero ${numero} \\(valeur 7\\) a deja ete emis : le compteur factures:\\d{4} ne peut pas descendre sous 7\\.$`));
    assert.equal(await counter(), undefined, 'nothing written');
    assert.equal(await auditCount(), before, 'no audit row for the refused reset');
    // The support sheet names the same number as the one the counter lags behind.
    const lagging = () => owner.client.rpc('admin_get_user_support', { p_user_id: artisan.id }).then(ok).then((s) => s.problemes.filter((p) => p.titre === 'Compteur en retard'));
    assert.match((await lagging())[0]?.detail ?? '', new RegExp(`vaut 0 alors que le numero ${numero} \\(valeur 7\\)`));

    for (const [cle, valeur] of [['factures', 7], ['factures', 40], ['devis', 0]]) {
      const done = ok(await reset(cle, valeur));
      assert.equal(done.valeur_apres, valeur, `${cle} ${valeur}`);
    }
    assert.equal((await counter()).valeur, 40);
    assert.deepEqual(await lagging(), []);
  });
});
