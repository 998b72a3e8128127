// Starts a private tolvane-server on a temporary data folder for one test
// file. The folder's SQLite database can be altered between two runs of the
// server, to stand for an older database.
import { execFileSync, spawn, type ChildProcess } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import fsp from 'node:fs/promises';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { createClient, type SupabaseClient } from '@supabase/supabase-js';

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..', '..');

export function serverBinary(): string {
  const given = process.env.TOLVANE_SERVER_BIN;
  if (!given) return path.join(repoRoot, 'build', 'server', 'tolvane-server');
  return path.isAbsolute(given) ? given : path.resolve(repoRoot, given);
}

const ALNUM = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789';
function randomAlnum(n: number): string {
  let s = '';
  for (const b of crypto.randomBytes(n)) s += ALNUM[b % ALNUM.length];
  return s;
}

function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.unref();
    s.on('error', reject);
    s.listen(0, '127.0.0.1', () => {
      const address = s.address();
      const port = typeof address === 'object' && address ? address.port : 0;
      s.close(() => resolve(port));
    });
  });
}

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

export interface TestUser {
  client: SupabaseClient;
  id: string;
  email: string;
}

export interface TestServer {
  url: string;
  dataDir: string;
  /** A new account, signed in, with a client of its own. */
  newUser(label?: string): Promise<TestUser>;
  /** Stops the server, runs SQL on its database, and starts it again on the same folder and keys. */
  alterDatabase(sql: string): Promise<void>;
  stop(): Promise<void>;
}

export async function startServer(options: { env?: Record<string, string> } = {}): Promise<TestServer> {
  const bin = serverBinary();
  if (!fs.existsSync(bin)) throw new Error(`server binary not found: ${bin} (build it, or set TOLVANE_SERVER_BIN)`);
  const dataDir = await fsp.mkdtemp(path.join(os.tmpdir(), 'brelane-ui-'));
  const port = await freePort();
  const url = `http://127.0.0.1:${port}`;
  const anonKey = 'sb_publishable_' + randomAlnum(31);
  const jwtSecret = crypto.randomBytes(32).toString('hex');
  let child: ChildProcess | null = null;
  let output = '';

  const launch = async () => {
    const proc = spawn(bin, ['--listen', `127.0.0.1:${port}`, '--data', dataDir], {
      env: { ...process.env, ...options.env, TOLVANE_ANON_KEY: anonKey, TOLVANE_JWT_SECRET: jwtSecret },
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    child = proc;
    let exited = false;
    proc.on('exit', () => (exited = true));
    const keep = (c: Buffer) => (output = (output + c.toString()).slice(-20000));
    proc.stdout?.on('data', keep);
    proc.stderr?.on('data', keep);
    const deadline = Date.now() + 20000;
    for (;;) {
      if (exited) throw new Error(`server exited early:\n${output}`);
      try {
        const res = await fetch(`${url}/health`);
        if (res.status === 200) return;
      } catch {
        // not listening yet
      }
      if (Date.now() > deadline) {
        proc.kill('SIGKILL');
        throw new Error(`server did not answer /health within 20 s:\n${output}`);
      }
      await sleep(50);
    }
  };

  const halt = async () => {
    const proc = child;
    child = null;
    if (!proc || proc.exitCode != null || proc.signalCode != null) return;
    const done = new Promise<void>((resolve) => proc.once('exit', () => resolve()));
    proc.kill('SIGTERM');
    const timer = setTimeout(() => proc.kill('SIGKILL'), 15000);
    await done;
    clearTimeout(timer);
  };

  await launch();

  return {
    url,
    dataDir,
    async newUser(label = 'user') {
      const client = createClient(url, anonKey, { auth: { persistSession: false, autoRefreshToken: false } });
      const email = `${label}-${randomAlnum(10).toLowerCase()}@example.com`;
      const { data, error } = await client.auth.signUp({ email, password: `Pw-${randomAlnum(16)}` });
      if (error || !data.user || !data.session) throw new Error(`sign-up of ${email} failed: ${error?.message ?? 'no session'}`);
      return { client, id: data.user.id, email };
    },
    async alterDatabase(sql: string) {
      await halt();
      execFileSync('sqlite3', [path.join(dataDir, 'tolvane.db'), sql]);
      await launch();
    },
    async stop() {
      await halt();
      await fsp.rm(dataDir, { recursive: true, force: true });
    },
  };
}
