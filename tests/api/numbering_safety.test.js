// Numbering settings and document numbers an attacker stores: refused on
// every write path, and settings stored before the checks no longer hold
// the server (its matcher reads a number in one pass). Operators' inputs
// are checked before anything is written, and their consultations no longer
// crowd the audit journal out of actions.
import assert from 'node:assert/strict';
import { execFile, execFileSync } from 'node:child_process';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import * as fx from './fixtures.js';
import { ok } from './fixtures.js';
import { serverBinary, startServer, stopAndCheck } from './server.js';

let srv, A, B, operator;
// Another account's single write, answered within this bound right after an attack.
const SERVED_WITHIN_MS = 1500;

const manyCounters = '{#}'.repeat(24);
const goodConfig = {
  devis: { prefix: 'D', pattern: '{PREFIX}{YY}{#}', period: 'yearly' },
  factures: { prefix: 'F', pattern: 'F-{YYYY}-{####}', period: 'monthly' },
  avoirs: { prefix: 'AV', pattern: '{PREFIX}{YY}{#}', period: 'yearly' },
};

// SQL run beside the server, on its own database, as data written before the checks.
function sql(statements) {
  const pg = srv.databaseUrl;
  const text = pg ? statements.pg : statements.sqlite;
  return new Promise((resolve, reject) => {
    const [cmd, args] = pg
      ? ['psql', ['-qAt', '-v', 'ON_ERROR_STOP=1', pg, '-c', text]]
      : ['sqlite3', ['-cmd', '.timeout 5000', path.join(srv.dataDir, 'tolvane.db'), text]];
    execFile(cmd, args, (err, stdout, stderr) => (err ? reject(new Error(`${cmd}: ${stderr || err.message}`)) : resolve(stdout.trim())));
  });
}

async function timedWriteOf(who) {
  const t0 = performance.now();
  const res = await who.client.from('clients').insert(fx.client({ nom: `Voisin ${Date.now()}` })).select('id').single();
  const ms = performance.now() - t0;
  ok(res);
  return ms;
}

before(async () => {
  srv = await startServer({ outbox: true, env: { TOLVANE_CONFIRM_EMAIL: 'false' } });
  [A, B] = [await srv.newUser('attaque'), await srv.newUser('voisin')];
  operator = await srv.provenUser('sav');
  execFileSync(serverBinary(), ['--data', srv.dataDir, 'admin', 'add-operator', operator.email, '--role', 'owner'], {
    env: { ...process.env, ...srv.commandEnv },
  });
  ok(await A.client.from('profils').insert({ id: A.id, nom: 'SARL Attaque', numbering_config: goodConfig }));
});
after(() => stopAndCheck(srv));

describe('numbering settings and numbers', () => {
  it('a hostile pattern or a long number is refused on every write path, the owner keeps what was stored, a neighbour is served at once', async () => {
    const profileBefore = ok(await A.client.from('profils').select('*').eq('id', A.id).single());
    const invoice = ok(await A.client.from('factures').insert(fx.facture()).select().single());
    const invoicesBefore = ok(await A.client.from('factures').select('*').order('id'));
    const hostile = { ...goodConfig, factures: { prefix: 'F', pattern: manyCounters, period: 'yearly' } };
    const attempts = [
      ['settings update', () => A.client.from('profils').update({ numbering_config: hostile }).eq('id', A.id), /trop long/],
      ['settings upsert', () => A.client.from('profils').upsert({ id: A.id, numbering_config: hostile }), /trop long/],
      ['two counters', () => A.client.from('profils').update({ numbering_config: { factures: { pattern: '{#}-{#}' } } }).eq('id', A.id), /plusieurs compteurs/],
      ['brace in the prefix', () => A.client.from('profils').update({ numbering_config: { devis: { prefix: '{#}{#}{#}' } } }).eq('id', A.id), /préfixe/],
      ['unknown period', () => A.client.from('profils').update({ numbering_config: { avoirs: { period: 'weekly' } } }).eq('id', A.id), /Remise à zéro/],
      ['settings as text', () => A.client.from('profils').update({ numbering_config: JSON.stringify(hostile) }).eq('id', A.id), /objet/],
      ['number of 65', () => A.client.from('factures').insert(fx.facture({ statut: 'emise', numero: '1'.repeat(65) })), /trop long \(64/],
      ['number of 400 000 digits', () => A.client.from('factures').insert(fx.facture({ statut: 'emise', numero: '9'.repeat(400_000) })), /trop long \(64/],
      ['number by update', () => A.client.from('factures').update({ numero: 'X'.repeat(65) }).eq('id', invoice.id), /trop long \(64/],
      ['number by upsert', () => A.client.from('factures').upsert({ ...invoice, numero: 'X'.repeat(65) }), /trop long \(64/],
      ['quote number', () => A.client.from('devis').insert(fx.devis({ numero: 'D'.repeat(65) })), /trop long \(64/],
      ['credit note number', () => A.client.rpc('creer_avoir_facture', { p_facture_id: invoice.id, p_numero: 'A'.repeat(65) }), /p_numero/],
    ];
    for (const [name, attempt, message] of attempts) {
      const res = await attempt();
      assert.equal(res.status, 400, `${name}: ${JSON.stringify(res.error)}`);
      assert.match(res.error.message, message, name);
      assert.ok(await timedWriteOf(B) < SERVED_WITHIN_MS, `${name}: the neighbour waited`);
    }
    assert.deepEqual(ok(await A.client.from('profils').select('*').eq('id', A.id).single()), profileBefore);
    assert.deepEqual(ok(await A.client.from('factures').select('*').order('id')), invoicesBefore);
    // The longest number a setting may form still goes in.
    ok(await A.client.from('factures').insert(fx.facture({ numero: 'é'.repeat(64) })));
  });

  it("the support sheet of settings and numbers stored before the checks answers at once and names the bad setting", async () => {
    // Drafts written through the API, issued under hostile numbers by SQL.
    // PostgreSQL's unique index on numbers takes at most 2704 bytes: the
    // longest it could ever have stored is 2600 digits; SQLite takes 400 000.
    const draft = () => A.client.from('factures').insert(fx.facture({ date_emission: '2026-03-01' })).select('id').single();
    const [huge, backtracking] = [ok(await draft()), ok(await draft())];
    const config = JSON.stringify({ factures: { prefix: 'F', pattern: manyCounters, period: 'yearly' } });
    const issue = `UPDATE factures SET statut = 'emise', numero = '${'1'.repeat(48)}x' WHERE id = '${backtracking.id}';`;
    await sql({
      sqlite: `UPDATE profils SET numbering_config = '${config}' WHERE id = '${A.id}'; ${issue} UPDATE factures SET statut = 'emise', numero = replace(hex(zeroblob(200000)), '0', '9') WHERE id = '${huge.id}';`,
      pg: `UPDATE profils SET numbering_config = '${config}'::jsonb WHERE id = '${A.id}'; ${issue} UPDATE factures SET statut = 'emise', numero = repeat('9', 2600) WHERE id = '${huge.id}';`,
    });

    const t0 = performance.now();
    const [sheet, neighbour] = await Promise.all([
      operator.client.rpc('admin_get_user_support', { p_user_id: A.id }),
      timedWriteOf(B),
    ]);
    const sheetMs = performance.now() - t0;
    const problems = ok(sheet).problemes.filter((p) => p.titre === 'Numerotation invalide');
    assert.equal(problems.length, 1, JSON.stringify(ok(sheet).problemes).slice(0, 400));
    assert.match(problems[0].detail, /Factures : Le format du numéro est trop long/);
    assert.ok(sheetMs < 5000, `support sheet in ${Math.round(sheetMs)} ms`);
    assert.ok(neighbour < SERVED_WITHIN_MS, `neighbour served in ${Math.round(neighbour)} ms`);
    ok(await operator.client.rpc('admin_reset_compteur', { p_user_id: A.id, p_cle: 'factures', p_valeur: 1 }));
    assert.equal((await srv.fetch('/health')).status, 200);
    // The owner mends the setting from the settings screen.
    ok(await A.client.from('profils').update({ numbering_config: goodConfig }).eq('id', A.id));
  });
});

describe('operator inputs', () => {
  it('each bad parameter is a 400 with a French message, and nothing is written', async () => {
    const nobody = crypto.randomUUID();
    const journal = async () => ok(await operator.client.rpc('admin_get_audit_log', { p_limit: 500, p_lectures: true }));
    const countsQuery = "SELECT (SELECT count(*) FROM compteurs) || ' ' || (SELECT count(*) FROM profils)";
    const stored = () => sql({ sqlite: countsQuery, pg: countsQuery });
    const attempts = [
      ['admin_get_audit_log', '{"p_limit":1e308}', /p_limit.*entier de 1 à 500/],
      ['admin_get_audit_log', '{"p_limit":-1}', /p_limit/],
      ['admin_get_audit_log', '{"p_limit":"tout"}', /p_limit/],
      ['admin_get_audit_log', '{"p_limit":5,"p_lectures":"oui"}', /p_lectures/],
      ['admin_reset_compteur', JSON.stringify({ p_user_id: nobody, p_cle: 'factures', p_valeur: 3 }), /Compte introuvable/],
      ['admin_reset_compteur', JSON.stringify({ p_user_id: A.id, p_cle: 'factures', p_valeur: 1e308 }), /p_valeur/],
      ['admin_reset_compteur', JSON.stringify({ p_user_id: A.id, p_cle: 'factures:2026', p_valeur: 3 }), /p_cle/],
      ['admin_get_user_support', JSON.stringify({ p_user_id: nobody }), /Compte introuvable/],
      ['admin_search_factures', JSON.stringify({ p_user_id: nobody, p_query: 'F26' }), /Compte introuvable/],
      ['admin_update_user_profile', JSON.stringify({ p_user_id: nobody, p_patch: { nom: 'X' } }), /Compte introuvable/],
      ['admin_update_user_profile', JSON.stringify({ p_user_id: A.id, p_patch: { taux_tva_defaut: 1e308 } }), /taux_tva_defaut/],
      ['admin_update_user_profile', JSON.stringify({ p_user_id: A.id, p_patch: { numbering_config: {} } }), /non modifiable/],
      ['admin_upsert_admin_user', JSON.stringify({ p_email: 'x y@z.fr', p_role: 'owner' }), /email admin valide/],
      ['admin_list_users', JSON.stringify({ p_limit: 10 }), /Paramètre inconnu/],
    ];
    // Each attempt could only add rows: unchanged totals after all of them mean none wrote anything.
    const [journalBefore, storedBefore] = [await journal(), await stored()];
    for (const [fn, body, message] of attempts) {
      const res = await srv.fetch(`/rest/v1/rpc/${fn}`, {
        method: 'POST',
        token: operator.session.access_token,
        headers: { 'Content-Type': 'application/json' },
        body,
      });
      const error = await res.json();
      assert.equal(res.status, 400, `${fn} ${body}: ${JSON.stringify(error)}`);
      assert.match(error.message, message, `${fn} ${body}`);
    }
    // The journal reads above are counted on one row: nothing else moved.
    const notJournalReads = (rows) => rows.filter((r) => r.action !== 'admin_get_audit_log');
    assert.deepEqual(notJournalReads(await journal()), notJournalReads(journalBefore));
    assert.equal(await stored(), storedBefore, 'counters and profiles');
    assert.equal(await sql({ sqlite: `SELECT count(*) FROM compteurs WHERE user_id = '${nobody}'`, pg: `SELECT count(*) FROM compteurs WHERE user_id = '${nobody}'` }), '0');
  });

  it("the journal's last 80 rows show actions however often the console is reloaded", async () => {
    const reset = ok(await operator.client.rpc('admin_reset_compteur', { p_user_id: B.id, p_cle: 'devis', p_valeur: 2 }));
    assert.equal(reset.valeur_apres, 2);
    for (let i = 0; i < 6; i++) {
      // What the console reads on every load and after every action, and a sheet opened again and again.
      ok(await operator.client.rpc('admin_list_users'));
      ok(await operator.client.rpc('admin_list_admins'));
      ok(await operator.client.rpc('admin_get_audit_log', { p_limit: 80 }));
      ok(await operator.client.rpc('admin_get_user_support', { p_user_id: B.id }));
    }
    const listing = ok(await operator.client.rpc('admin_get_audit_log', { p_limit: 80 }));
    assert.ok(listing.length > 0);
    assert.equal(listing[0].action, 'admin_reset_compteur');
    assert.equal(listing[0].detail.user_id, B.id);
    assert.ok(listing.every((r) => !['admin_list_users', 'admin_list_admins', 'admin_get_audit_log', 'admin_get_user_support'].includes(r.action)));
    // Consultations stay on record, one row per kind with its count.
    const reads = ok(await operator.client.rpc('admin_get_audit_log', { p_limit: 20, p_lectures: true }));
    const sheet = reads.find((r) => r.action === 'admin_get_user_support' && r.detail.user_id === B.id);
    assert.equal(sheet.detail.nombre, 6);
    assert.equal(reads.filter((r) => r.action === 'admin_list_users').length, 1);
  });
});
