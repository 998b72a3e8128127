// Operators' commands: an online backup of each database, and a move from
// SQLite to PostgreSQL after which the accounts, rows, numbers and files
// are all there for a server on the new database.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import fsp from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { promisify } from 'node:util';
import * as fx from '../api/fixtures.js';
import { ok } from '../api/fixtures.js';
import { clientAt, freshDatabase, serverBinary, startServer, stopAndCheck } from '../api/server.js';

const run = promisify(execFile);
let tmp, lite, u, pgDb, onPg;
const bytes = Buffer.from('%PDF-1.4\n%moved\n%%EOF\n');
const filePath = () => `${u.id}/doc/F2026-0003.pdf`;

// The server binary beside `srv`, on its database, keys and files.
const admin = (srv, ...args) =>
  run(serverBinary(), ['--data', srv.dataDir, 'admin', ...args], { env: { ...process.env, ...srv.commandEnv } });

before(async () => {
  tmp = await fsp.mkdtemp(path.join(os.tmpdir(), 'tolvane-hosting-'));
  lite = await startServer({ env: { TOLVANE_DATABASE_URL: `sqlite:${tmp}/lite.db` } });
  u = await lite.newUser('moving');
  const client = ok(await u.client.from('clients').insert(fx.client()).select('id').single());
  for (let i = 0; i < 3; i++) ok(await u.client.rpc('next_numero', { p_user_id: u.id, p_cle: 'factures:2026', p_prefix: 'F' }));
  ok(await u.client.from('factures').insert(fx.facture({ client_id: client.id, numero: 'F2026-0003', statut: 'emise' })));
  ok(await u.client.storage.from('document-email-attachments').upload(filePath(), new Blob([bytes]), { contentType: 'application/pdf' }));
});

after(async () => {
  await stopAndCheck(onPg);
  await stopAndCheck(lite);
  await pgDb?.drop();
  await fsp.rm(tmp, { recursive: true, force: true });
});

describe('backup and move', () => {
  it('a SQLite backup taken while the server runs is a whole database', async () => {
    const file = path.join(tmp, 'backup.db');
    await admin(lite, 'backup', file);
    const { stdout } = await run('sqlite3', [file, 'PRAGMA integrity_check; SELECT count(*) FROM factures; SELECT valeur FROM compteurs;']);
    assert.deepEqual(stdout.trim().split('\n'), ['ok', '1', '3']);
    await assert.rejects(admin(lite, 'backup', file), /existe deja/);
  });

  it('every row and file moves to PostgreSQL, and a server there carries on', async (t) => {
    pgDb = await freshDatabase();
    if (!pgDb) return t.skip('needs TOLVANE_TEST_DATABASE_URL');
    const { stdout } = await admin(lite, 'migrate', '--to', pgDb.url);
    assert.match(stdout, /factures\s+1 ->\s+1\n/);
    assert.match(stdout, /fichiers\s+1 ->\s+1\n/);
    assert.doesNotMatch(stdout, /DIFFERENT/);
    // Into a database that already has rows: refused, nothing added.
    await assert.rejects(admin(lite, 'migrate', '--to', pgDb.url), /pas vide/);

    onPg = await startServer({ shareWith: { databaseUrl: pgDb.url, storageDir: lite.storageDir, anonKey: lite.anonKey, jwtSecret: lite.jwtSecret } });
    const c = clientAt(onPg.url, onPg.anonKey);
    ok(await c.auth.signInWithPassword({ email: u.email, password: u.password }));
    assert.deepEqual(ok(await c.from('factures').select('numero, statut')), [{ numero: 'F2026-0003', statut: 'emise' }]);
    assert.equal(ok(await c.rpc('next_numero', { p_user_id: u.id, p_cle: 'factures:2026', p_prefix: 'F' })), 4);
    const blob = ok(await c.storage.from('document-email-attachments').download(filePath()));
    assert.deepEqual(Buffer.from(await blob.arrayBuffer()), bytes);
    // The issued invoice stays untouchable on the new database.
    const edit = await c.from('factures').update({ total_ttc: 1 }).eq('numero', 'F2026-0003').select();
    assert.equal(edit.error?.code, 'P0001');
  });

  it('a PostgreSQL backup is a pg_dump archive of every table', async (t) => {
    if (!onPg) return t.skip('needs TOLVANE_TEST_DATABASE_URL');
    const file = path.join(tmp, 'backup.pgdump');
    await admin(onPg, 'backup', file);
    const { stdout } = await run('pg_restore', ['--list', file]);
    for (const table of ['auth_users', 'factures', 'compteurs', 'storage_objects']) assert.match(stdout, new RegExp(`TABLE DATA public ${table} `));
  });
});
