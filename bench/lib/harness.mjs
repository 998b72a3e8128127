// What the browser benchmarks share: a tolvane-server on a temporary data folder and a free port,
// a new account on it, Chromium, and the sign-in form. Node's own modules only: each bench
// passes in its createClient and chromium, resolved from its own node_modules.
import { spawn } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import fsp from 'node:fs/promises';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const fromRoot = (p) => (path.isAbsolute(p) ? p : path.join(ROOT, p));
export const SERVER = fromRoot(process.env.TOLVANE_SERVER || 'build/server/tolvane-server');
export const UI = fromRoot(process.env.TOLVANE_UI_DIR || 'ui/dist');
export const CHROMIUM = process.env.CHROMIUM_PATH || '/usr/bin/chromium';
export const UI_VERSION = JSON.parse(fs.readFileSync(path.join(ROOT, 'ui', 'package.json'), 'utf8')).version;
// Keeps Chromium's own traffic out of the timed work.
export const QUIET_ARGS = ['--disable-quic', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'];

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
export const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.on('error', reject);
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

/** The server on a fresh data folder named after `name`, serving the built interface unless `ui` is false. */
export async function startServer(name, { ui = true } = {}) {
  const needed = [['server', SERVER], ...(ui ? [['built interface', path.join(UI, 'index.html')]] : [])];
  for (const [what, p] of needed) if (!fs.existsSync(p)) throw new Error(`${what} not found: ${p}`);
  const dataDir = await fsp.mkdtemp(path.join(os.tmpdir(), `tolvane-bench-${name}-`));
  const port = await freePort();
  const url = `http://127.0.0.1:${port}`;
  const anonKey = 'sb_publishable_' + crypto.randomBytes(24).toString('base64url').slice(0, 31);
  const child = spawn(SERVER, ['--listen', `127.0.0.1:${port}`, '--data', dataDir, ...(ui ? ['--ui', UI] : [])], {
    env: { ...process.env, TOLVANE_ANON_KEY: anonKey, TOLVANE_QUIET: '1' },
    stdio: 'ignore',
  });
  const stop = async () => {
    if (child.exitCode == null && child.signalCode == null) {
      child.kill('SIGTERM');
      await new Promise((r) => child.once('exit', r));
    }
    await fsp.rm(dataDir, { recursive: true, force: true });
  };
  for (const deadline = Date.now() + 20000; ; ) {
    try {
      if ((await fetch(`${url}/health`)).ok) break;
    } catch {
      // not yet listening
    }
    if (Date.now() > deadline) {
      await stop();
      throw new Error('server did not start');
    }
    await sleep(50);
  }
  return { url, anonKey, stop };
}

/** A new account signed up on `srv`, with a client of the store signed in as it. */
export async function newAccount(createClient, srv, label) {
  const client = createClient(srv.url, srv.anonKey, { auth: { persistSession: false, autoRefreshToken: false } });
  const email = `${label}-${crypto.randomBytes(4).toString('hex')}@example.com`;
  const password = 'Bench-' + crypto.randomBytes(8).toString('hex');
  const { data, error } = await client.auth.signUp({ email, password });
  if (error) throw error;
  return { client, id: data.user.id, email, password };
}

/** Headless Chromium of the system, driven by the caller's playwright-core. */
export const launch = (chromium, extraArgs = []) =>
  chromium.launch({ executablePath: CHROMIUM, headless: true, args: ['--no-sandbox', '--disable-gpu', ...extraArgs] });

/** A device that has already seen the welcome assistant and this version's notes: their dialogs would cover the pages. */
export const skipWelcome = (context) =>
  context.addInitScript((version) => {
    localStorage.setItem('brelane_onboarding_done', '1');
    localStorage.setItem('brelane_release_notes_seen', version);
  }, UI_VERSION);

/** Opens the interface on `page` and sends the sign-in form; the caller waits for what follows. */
export async function signIn(page, srv, who) {
  await page.goto(srv.url + '/');
  await page.getByLabel('Email').fill(who.email);
  await page.getByLabel('Mot de passe', { exact: true }).fill(who.password);
  await page.getByRole('button', { name: 'Se connecter', exact: true }).last().click();
}

/**
 * `count` values handed out by the account's counter `cle`, in order: issued
 * invoices take their numbers from it. Asked a few at a time.
 */
export async function handedOut(client, cle, count) {
  const values = [];
  for (let i = 0; i < count; i += 16) {
    const batch = await Promise.all(
      Array.from({ length: Math.min(16, count - i) }, () => client.rpc('next_numero', { p_cle: cle })),
    );
    for (const { data, error } of batch) {
      if (error) throw new Error(`next_numero: ${error.message}`);
      values.push(data);
    }
  }
  return values.sort((a, b) => a - b);
}
