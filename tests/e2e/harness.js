// Starts tolvane-server on a temporary data folder serving the built
// interface, and Debian's Chromium driven by playwright-core.
import { execFile, execFileSync, spawn } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import fsp from 'node:fs/promises';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { createClient } from '@supabase/supabase-js';
import { createRequire } from 'node:module';
import { chromium } from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
const repoRoot = path.resolve(here, '..', '..');
export const screenshotDir = path.join(here, 'screenshots');

function fromRoot(given, fallback) {
  if (!given) return path.join(repoRoot, fallback);
  return path.isAbsolute(given) ? given : path.resolve(repoRoot, given);
}

export const serverBinary = () => fromRoot(process.env.TOLVANE_SERVER_BIN, 'build/server/tolvane-server');
export const uiDir = () => fromRoot(process.env.TOLVANE_UI_DIR, 'ui/dist');
export const browserPath = () => process.env.CHROMIUM_PATH || '/usr/bin/chromium';

const ALNUM = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789';
export function randomAlnum(n) {
  let s = '';
  for (const b of crypto.randomBytes(n)) s += ALNUM[b % ALNUM.length];
  return s;
}

function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.unref();
    s.on('error', reject);
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The links the server mailed to `to` through its outbox, oldest first.
export function mailedLinks(outbox, to) {
  const found = [];
  for (const name of fs.existsSync(outbox) ? fs.readdirSync(outbox).filter((n) => n.endsWith('.eml')) : []) {
    const file = path.join(outbox, name);
    const text = fs.readFileSync(file, 'utf8');
    if (!text.includes(`To: <${to}>`)) continue;
    const body = text.split('\r\n\r\n').slice(1).join('').replace(/\s+/g, '');
    const href = Buffer.from(body, 'base64').toString('utf8').match(/href="([^"]+)"/);
    if (href) found.push({ link: href[1].replaceAll('&amp;', '&'), mtime: fs.statSync(file).mtimeMs });
  }
  return found.sort((a, b) => a.mtime - b.mtime).map((m) => m.link);
}

export async function waitForLink(outbox, to, n = 1) {
  const deadline = Date.now() + 10000;
  for (;;) {
    const links = mailedLinks(outbox, to);
    if (links.length >= n) return links[n - 1];
    if (Date.now() > deadline) throw new Error(`no message #${n} to ${to} in ${outbox}`);
    await sleep(50);
  }
}

function psql(url, sql) {
  return new Promise((resolve, reject) => {
    execFile('psql', ['-qAt', '-v', 'ON_ERROR_STOP=1', url, '-c', sql], (err, _out, stderr) =>
      err ? reject(new Error(`psql: ${stderr || err.message}`)) : resolve(),
    );
  });
}

// With TOLVANE_TEST_DATABASE_URL (a PostgreSQL cluster's address), each
// server gets a database of its own, made here and dropped when it stops.
async function freshDatabase() {
  const admin = process.env.TOLVANE_TEST_DATABASE_URL;
  if (!admin) return null;
  const name = `tolvane_e2e_${randomAlnum(12).toLowerCase()}`;
  await psql(admin, `CREATE DATABASE ${name} TEMPLATE template0 ENCODING 'UTF8' LC_COLLATE 'C' LC_CTYPE 'C'`);
  const u = new URL(admin);
  u.pathname = `/${name}`;
  return { url: u.toString(), drop: () => psql(admin, `DROP DATABASE IF EXISTS ${name} WITH (FORCE)`) };
}

/**
 * `outbox`: mail goes to a folder of .eml files (srv.outbox); `confirm`:
 * new accounts must confirm their address (off unless asked).
 */
export async function startServer({ outbox = false, confirm = false } = {}) {
  const bin = serverBinary();
  if (!fs.existsSync(bin)) throw new Error(`server binary not found: ${bin} (build it, or set TOLVANE_SERVER_BIN)`);
  const ui = uiDir();
  if (!fs.existsSync(path.join(ui, 'index.html')))
    throw new Error(`built interface not found in ${ui} (run: cd ui && npm run build)`);
  const dataDir = await fsp.mkdtemp(path.join(os.tmpdir(), 'tolvane-e2e-'));
  const port = await freePort();
  const url = `http://127.0.0.1:${port}`;
  const env = {
    ...process.env,
    TOLVANE_ANON_KEY: 'sb_publishable_' + randomAlnum(31),
    TOLVANE_JWT_SECRET: crypto.randomBytes(32).toString('hex'),
    TOLVANE_QUIET: '1',
    TOLVANE_CONFIRM_EMAIL: confirm ? 'true' : 'false',
  };
  if (outbox) Object.assign(env, { TOLVANE_MAIL_OUTBOX: path.join(dataDir, 'outbox'), TOLVANE_MAIL_FROM: 'noreply@example.com' });
  const database = await freshDatabase();
  const store = ['--data', dataDir, ...(database ? ['--database', database.url] : [])];
  const child = spawn(bin, ['--listen', `127.0.0.1:${port}`, ...store, '--ui', ui], {
    env,
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let output = '';
  const keep = (c) => (output = (output + c.toString()).slice(-20000));
  child.stdout.on('data', keep);
  child.stderr.on('data', keep);
  let exitInfo = null;
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve((exitInfo = { code, signal }))));

  const deadline = Date.now() + 20000;
  for (;;) {
    if (exitInfo) throw new Error(`server exited early (${JSON.stringify(exitInfo)}):\n${output}`);
    try {
      if ((await fetch(`${url}/health`)).status === 200) break;
    } catch {
      // not listening yet
    }
    if (Date.now() > deadline) {
      child.kill('SIGKILL');
      throw new Error(`server did not answer /health within 20 s:\n${output}`);
    }
    await sleep(50);
  }

  return {
    url,
    anonKey: env.TOLVANE_ANON_KEY,
    outbox: env.TOLVANE_MAIL_OUTBOX,
    client: () => createClient(url, env.TOLVANE_ANON_KEY, { auth: { persistSession: false, autoRefreshToken: false } }),
    /** An account made through the API, signed in on the returned client. */
    async newUser(label = 'user') {
      const client = createClient(url, env.TOLVANE_ANON_KEY, { auth: { persistSession: false, autoRefreshToken: false } });
      const email = `${label}-${randomAlnum(8).toLowerCase()}@example.com`;
      const password = `Pw-${randomAlnum(14)}`;
      const { data, error } = await client.auth.signUp({ email, password });
      if (error || !data.session) throw new Error(`sign-up of ${email} failed: ${error?.message ?? 'no session'}`);
      return { client, id: data.user.id, email, password };
    },
    /**
     * An operator: an account made through the API, named by the server's own
     * command, that proves its mailbox by a password-recovery link (rights
     * follow proven mailboxes only). Needs the outbox.
     */
    async newOperator(label = 'operateur') {
      const user = await this.newUser(label);
      this.addOperator(user.email);
      const { error } = await user.client.auth.resetPasswordForEmail(user.email, { redirectTo: url });
      if (error) throw new Error(`recovery of ${user.email} failed: ${error.message}`);
      const res = await fetch(await waitForLink(env.TOLVANE_MAIL_OUTBOX, user.email), { redirect: 'manual' });
      if (!/access_token=/.test(res.headers.get('location') ?? '')) throw new Error(`the recovery link of ${user.email} opened no session`);
      return user;
    },
    /** The server's own command, run on the same data folder while it serves. */
    addOperator(email) {
      execFileSync(bin, [...store, 'admin', 'add-operator', email, '--role', 'owner'], { env, stdio: 'pipe' });
    },
    get output() {
      return output;
    },
    async stop() {
      if (!exitInfo) child.kill('SIGTERM');
      const timer = setTimeout(() => child.kill('SIGKILL'), 15000);
      await exited;
      clearTimeout(timer);
      await fsp.rm(dataDir, { recursive: true, force: true });
      if (database) await database.drop();
    },
  };
}

const uiVersion = JSON.parse(fs.readFileSync(path.join(repoRoot, 'ui', 'package.json'), 'utf8')).version;

// Runs in the page before its scripts: marks the assistant done and the notes read, unless a journey set them.
function seenNotices(version) {
  try {
    if (localStorage.getItem('brelane_onboarding_done') === null) localStorage.setItem('brelane_onboarding_done', '1');
    if (localStorage.getItem('brelane_release_notes_seen') === null) localStorage.setItem('brelane_release_notes_seen', version);
  } catch {
    // a page without storage (about:blank)
  }
}

// Playwright gives every launch a fresh temporary profile; every journey gets
// its own context, so no storage leaks from one journey into the next.
export async function startBrowser() {
  const browser = await chromium.launch({
    executablePath: browserPath(),
    headless: true,
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  });
  return {
    browser,
    /**
     * `notices: true` lets the welcome assistant and the release notes appear;
     * by default this device has already seen them, so journeys meet their page.
     */
    async newPage({ notices = false, ...options } = {}) {
      const context = await browser.newContext({ viewport: { width: 1280, height: 800 }, locale: 'fr-FR', ...options });
      if (!notices) await context.addInitScript(seenNotices, uiVersion);
      const page = await context.newPage();
      page.on('pageerror', (e) => console.log(`# page error: ${e.message}`));
      return page;
    },
    close: () => browser.close(),
  };
}

export async function screenshot(page, name) {
  // The picture shows the page once its lazily loaded content and transitions have settled.
  await page.waitForFunction(() => !document.querySelector('main')?.textContent?.startsWith('Chargement...'), null, {
    timeout: 10000,
  });
  await page.waitForTimeout(250);
  await fsp.mkdir(screenshotDir, { recursive: true });
  await page.screenshot({ path: path.join(screenshotDir, `${name}.png`) });
}

/** Fills and submits the sign-in form. */
export async function signInThroughForm(page, email, password) {
  await page.getByLabel('Email').fill(email);
  await page.getByLabel('Mot de passe', { exact: true }).fill(password);
  await page.getByRole('button', { name: 'Se connecter', exact: true }).last().click();
}

export function todayUtc() {
  return new Date().toISOString().slice(0, 10);
}

export function dayOffset(days) {
  const d = new Date(`${todayUtc()}T00:00:00Z`);
  d.setUTCDate(d.getUTCDate() + days);
  return d.toISOString().slice(0, 10);
}

/** Waits for the top bar to show exactly this title; fails with the title shown otherwise. */
export async function waitForTitle(page, text, timeout = 10000) {
  try {
    await page.waitForFunction(
      (t) => document.querySelector('[data-testid="page-title"]')?.textContent === t,
      text,
      { timeout },
    );
  } catch {
    const shown = await page.evaluate(() => document.querySelector('[data-testid="page-title"]')?.textContent ?? null);
    throw new Error(`expected the title "${text}", the page shows ${JSON.stringify(shown)} at ${page.url()}`);
  }
}

const axeSource = fs.readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

/** The axe-core violations of the given rules on the page, one line each with where and why. */
export async function axeViolations(page, rules) {
  await page.evaluate(axeSource);
  return page.evaluate(async (ruleIds) => {
    const result = await window.axe.run(document, { runOnly: { type: 'rule', values: ruleIds }, resultTypes: ['violations'] });
    return result.violations.map((v) => `${v.id}: ${v.nodes.map((n) => `${n.target.join(' ')} (${n.failureSummary.replace(/\s+/g, ' ').slice(0, 160)})`).join(' | ')}`);
  }, rules);
}

const ISSUED = ['emise', 'envoyee', 'payee', 'en_retard', 'annulee'];

/**
 * An issued invoice takes a number the account's counter handed out: before a
 * test inserts one with a number of its own, the counter hands out the value
 * that number ends with (on a counter of its own, set just below it).
 */
export async function grantSeedNumber(client, table, row) {
  const rows = Array.isArray(row) ? row : [row];
  for (const r of rows) {
    if (table !== 'factures' || !r?.numero || !(r.avoir_de || ISSUED.includes(r.statut ?? 'emise'))) continue;
    const digits = /(\d+)\D*$/.exec(r.numero);
    if (!digits) continue;
    const kind = r.avoir_de ? 'avoirs' : 'factures';
    const cle = `${kind}:essai-${r.numero}`;
    const set = await client.from('compteurs').upsert({ cle, valeur: Number(digits[1]) - 1 }, { onConflict: 'user_id,cle' });
    if (set.error) throw new Error(`compteurs: ${set.error.message}`);
    const given = await client.rpc('next_numero', { p_cle: cle });
    if (given.error) throw new Error(`next_numero: ${given.error.message}`);
  }
}
