import { afterAll, beforeAll, expect, it } from 'vitest';
import { setSupabase } from './backend';
import { dbGetClients } from './dbClients';
import { dbRestoreBackup } from './dbRestore';
import { startServer, type TestServer } from './testing/tolvaneServer';

let srv: TestServer;
beforeAll(async () => {
  srv = await startServer();
});
afterAll(async () => {
  setSupabase(null);
  await srv?.stop();
});

it('a backup larger than one write goes in whole, in batches the backend accepts', async () => {
  const u = await srv.newUser('gros-fichier');
  setSupabase(u.client);
  const clients = Array.from({ length: 1500 }, (_, i) => ({
    id: crypto.randomUUID(),
    nom: `Client ${String(i).padStart(4, '0')}`,
    notes: 'é'.repeat(700),
  }));
  expect(new TextEncoder().encode(JSON.stringify(clients)).length).toBeGreaterThan(2 * 1024 * 1024);
  await dbRestoreBackup({ clients });
  const stored = await dbGetClients();
  expect(stored.map((c) => c.nom)).toEqual(clients.map((c) => c.nom));
});
