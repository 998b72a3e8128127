// Starts a private tolvane-server for one test file: fresh data folder, free
// port, keys generated here so that tests can sign (and mis-sign) tokens.
import { execFile, spawn } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import fsp from 'node:fs/promises';
import http from 'node:http';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { createClient } from '@supabase/supabase-js';

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');

export function serverBinary() {
  const given = process.env.TOLVANE_SERVER_BIN;
  if (!given) return path.join(repoRoot, 'build', 'server', 'tolvane-server');
  if (path.isAbsolute(given)) return given;
  const fromCwd = path.resolve(given);
  return fs.existsSync(fromCwd) ? fromCwd : path.resolve(repoRoot, given);
}

const ALNUM = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789';
export function randomAlnum(n) {
  const bytes = crypto.randomBytes(n);
  let s = '';
  for (const b of bytes) s += ALNUM[b % ALNUM.length];
  return s;
}

async function freePort() {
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

export const b64url = (buf) => Buffer.from(buf).toString('base64url');

// A JWT with any header, payload and secret; secret null leaves the signature empty.
export function makeJwt(payload, { secret, header = { alg: 'HS256', typ: 'JWT' } } = {}) {
  const input = `${b64url(JSON.stringify(header))}.${b64url(JSON.stringify(payload))}`;
  const sig = secret == null ? '' : b64url(crypto.createHmac('sha256', secret).update(input).digest());
  return `${input}.${sig}`;
}

export function decodeJwt(token) {
  const [h, p] = token.split('.');
  return {
    header: JSON.parse(Buffer.from(h, 'base64url').toString()),
    payload: JSON.parse(Buffer.from(p, 'base64url').toString()),
  };
}

// One plain HTTP exchange, the path sent byte for byte (fetch would normalise
// "..") and the body written even when the server answers early.
export function rawRequest(baseUrl, { method = 'GET', path: reqPath, headers = {}, body } = {}) {
  const u = new URL(baseUrl);
  return new Promise((resolve, reject) => {
    const req = http.request(
      { host: u.hostname, port: u.port, method, path: reqPath, headers },
      (res) => {
        const chunks = [];
        res.on('data', (c) => chunks.push(c));
        res.on('end', () => {
          const buf = Buffer.concat(chunks);
          let json = null;
          try {
            json = JSON.parse(buf.toString());
          } catch {
            /* not JSON */
          }
          resolve({ status: res.statusCode, headers: res.headers, body: buf, text: buf.toString(), json });
        });
        res.on('error', reject);
      },
    );
    // A server that refuses a large body may close before reading it all.
    req.on('error', (e) => (req.res ? undefined : reject(e)));
    if (body !== undefined) req.end(body);
    else req.end();
  });
}

// The links the server mailed to `to` through its outbox, oldest first.
export async function mailedLinks(outbox, to) {
  const found = [];
  for (const name of (await fsp.readdir(outbox).catch(() => [])).filter((n) => n.endsWith('.eml'))) {
    const file = path.join(outbox, name);
    const text = await fsp.readFile(file, 'utf8');
    if (!text.includes(`To: <${to}>`)) continue;
    const body = text.split('\r\n\r\n').slice(1).join('\r\n\r\n').replace(/\s+/g, '');
    const html = Buffer.from(body, 'base64').toString('utf8');
    const href = html.match(/href="([^"]+)"/);
    const subject = text.match(/^Subject: (.*)$/m)?.[1] ?? '';
    if (href) found.push({ link: href[1].replaceAll('&amp;', '&'), html, subject, mtime: (await fsp.stat(file)).mtimeMs });
  }
  return found.sort((a, b) => a.mtime - b.mtime);
}

// Waits for the n-th link mailed to `to` (sending happens in the background).
export async function waitForLink(outbox, to, n = 1) {
  const deadline = Date.now() + 10000;
  for (;;) {
    const links = await mailedLinks(outbox, to);
    if (links.length >= n) return links[n - 1];
    if (Date.now() > deadline) throw new Error(`no message #${n} to ${to} in ${outbox}`);
    await sleep(50);
  }
}

// Opens an e-mail link as a browser would: the redirect and what its fragment holds.
export async function openLink(link) {
  const res = await fetch(link, { redirect: 'manual' });
  const location = res.headers.get('location') ?? '';
  const hash = new URLSearchParams(location.split('#')[1] ?? '');
  return { status: res.status, location, params: Object.fromEntries(hash) };
}

// psql against the cluster of TOLVANE_TEST_DATABASE_URL.
function psql(url, sql) {
  return new Promise((resolve, reject) => {
    execFile('psql', ['-qAt', '-v', 'ON_ERROR_STOP=1', url, '-c', sql], (err, stdout, stderr) =>
      err ? reject(new Error(`psql: ${stderr || err.message}`)) : resolve(stdout),
    );
  });
}

function pgDump(url) {
  return new Promise((resolve, reject) => {
    execFile('pg_dump', ['--data-only', url], { encoding: 'buffer', maxBuffer: 256 << 20 }, (err, stdout, stderr) =>
      err ? reject(new Error(`pg_dump: ${stderr || err.message}`)) : resolve(stdout),
    );
  });
}

// With TOLVANE_TEST_DATABASE_URL (a PostgreSQL cluster's address), each
// server gets a database of its own, made here and dropped when it stops.
export async function freshDatabase() {
  const admin = process.env.TOLVANE_TEST_DATABASE_URL;
  if (!admin) return null;
  const name = `tolvane_api_${randomAlnum(12).toLowerCase()}`;
  await psql(admin, `CREATE DATABASE ${name} TEMPLATE template0 ENCODING 'UTF8' LC_COLLATE 'C' LC_CTYPE 'C'`);
  const u = new URL(admin);
  u.pathname = `/${name}`;
  return { url: u.toString(), drop: () => psql(admin, `DROP DATABASE IF EXISTS ${name} WITH (FORCE)`) };
}

// `shareWith`: another server whose database, keys and stored files this one
// uses too, as servers behind one load balancer do (it leaves them to it).
// A supabase-js client of the server (or balancer) at `url`.
export function clientAt(url, anonKey) {
  return createClient(url, anonKey, { auth: { persistSession: false, autoRefreshToken: false } });
}

// `wrap`: a command the server is started through (e.g. prlimit and its options).
export async function startServer({ env = {}, outbox = false, shareWith = null, wrap = [] } = {}) {
  const bin = serverBinary();
  if (!fs.existsSync(bin)) throw new Error(`server binary not found: ${bin} (set TOLVANE_SERVER_BIN)`);
  const dataDir = await fsp.mkdtemp(path.join(os.tmpdir(), 'tolvane-api-'));
  let database = null;
  if (shareWith) {
    if (!shareWith.databaseUrl) throw new Error('shareWith needs a server on PostgreSQL (TOLVANE_TEST_DATABASE_URL)');
    env = { TOLVANE_DATABASE_URL: shareWith.databaseUrl, TOLVANE_STORAGE_DIR: shareWith.storageDir, ...env };
  } else {
    database = await freshDatabase();
    if (database) env = { TOLVANE_DATABASE_URL: database.url, ...env };
  }
  if (outbox) env = { TOLVANE_MAIL_OUTBOX: path.join(dataDir, 'outbox'), TOLVANE_MAIL_FROM: 'BRELANE <noreply@example.com>', ...env };
  const port = await freePort();
  const anonKey = shareWith?.anonKey ?? 'sb_publishable_' + randomAlnum(31);
  const jwtSecret = shareWith?.jwtSecret ?? crypto.randomBytes(32).toString('hex');
  const url = `http://127.0.0.1:${port}`;

  const args = ['--listen', `127.0.0.1:${port}`, '--data', dataDir];
  const child = spawn(wrap.length ? wrap[0] : bin, wrap.length ? [...wrap.slice(1), bin, ...args] : args, {
    env: { ...process.env, TOLVANE_ANON_KEY: anonKey, TOLVANE_JWT_SECRET: jwtSecret, ...env },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let output = '';
  const keep = (c) => {
    output = (output + c.toString()).slice(-20000);
  };
  child.stdout.on('data', keep);
  child.stderr.on('data', keep);
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  let exitInfo = null;
  exited.then((e) => (exitInfo = e));

  const deadline = Date.now() + 20000;
  for (;;) {
    if (exitInfo) throw new Error(`server exited early (${JSON.stringify(exitInfo)}):\n${output}`);
    try {
      const res = await fetch(`${url}/health`);
      const body = await res.text();
      if (res.status === 200) {
        const j = JSON.parse(body);
        if (j.status !== 'ok') throw new Error(`unexpected /health body ${body}`);
        break;
      }
    } catch (e) {
      if (e instanceof SyntaxError || /unexpected \/health/.test(e.message)) throw e;
    }
    if (Date.now() > deadline) {
      child.kill('SIGKILL');
      throw new Error(`server did not answer /health within 20 s:\n${output}`);
    }
    await sleep(50);
  }

  const srv = {
    url,
    pid: child.pid,
    anonKey,
    jwtSecret,
    dataDir,
    pid: child.pid,
    databaseUrl: env.TOLVANE_DATABASE_URL,
    storageDir: env.TOLVANE_STORAGE_DIR ?? path.join(dataDir, 'storage'),
    // What a command run beside this server (tolvane-server admin …) needs
    // to reach the same keys and database.
    commandEnv: {
      TOLVANE_ANON_KEY: anonKey,
      TOLVANE_JWT_SECRET: jwtSecret,
      ...(env.TOLVANE_DATABASE_URL ? { TOLVANE_DATABASE_URL: env.TOLVANE_DATABASE_URL } : {}),
    },
    outbox: env.TOLVANE_MAIL_OUTBOX,
    get output() {
      return output;
    },
    client() {
      return createClient(url, anonKey, { auth: { persistSession: false, autoRefreshToken: false } });
    },
    // A signed-up user with a client holding its session.
    async newUser(label = 'user') {
      const client = srv.client();
      const email = `${label}-${randomAlnum(10).toLowerCase()}@example.com`;
      const password = `Pw-${randomAlnum(16)}`;
      const { data, error } = await client.auth.signUp({ email, password });
      if (error) throw new Error(`sign-up of ${email} failed: ${error.message}`);
      if (!data.session) throw new Error(`sign-up of ${email} returned no session`);
      return { client, id: data.user.id, email, password, session: data.session };
    },
    // A signed-up user who has proven the mailbox by opening a link sent to
    // it: the confirmation link, or a recovery link when accounts need none.
    async provenUser(label = 'user') {
      const client = srv.client();
      const email = `${label}-${randomAlnum(10).toLowerCase()}@example.com`;
      const password = `Pw-${randomAlnum(16)}`;
      const up = await client.auth.signUp({ email, password });
      if (up.error) throw new Error(`sign-up of ${email} failed: ${up.error.message}`);
      if (up.data.session) {
        const { error } = await client.auth.resetPasswordForEmail(email, { redirectTo: url });
        if (error) throw new Error(`recovery of ${email} failed: ${error.message}`);
      }
      const { params } = await openLink((await waitForLink(srv.outbox, email)).link);
      if (!params.access_token) throw new Error(`the link mailed to ${email} opened no session: ${JSON.stringify(params)}`);
      const { data, error } = await client.auth.setSession({ access_token: params.access_token, refresh_token: params.refresh_token });
      if (error) throw new Error(`session of ${email}: ${error.message}`);
      return { client, id: data.user.id, email, password, session: data.session };
    },
    // A token signed like the server's own ones.
    token(claims = {}, opts = {}) {
      const now = Math.floor(Date.now() / 1000);
      return makeJwt(
        { aud: 'authenticated', role: 'authenticated', iat: now, exp: now + 600, ...claims },
        { secret: jwtSecret, ...opts },
      );
    },
    // fetch against the server with the key, and a token when given.
    fetch(p, { token, apikey = anonKey, headers = {}, ...init } = {}) {
      const h = { ...headers };
      if (apikey != null) h.apikey = apikey;
      if (token) h.Authorization = `Bearer ${token}`;
      return fetch(url + p, { ...init, headers: h });
    },
    raw(opts) {
      return rawRequest(url, opts);
    },
    // Everything the server keeps at rest: the files of its data folder and,
    // on PostgreSQL, its database as pg_dump writes it out.
    async storedBytes() {
      const stored = [];
      for (const f of await fsp.readdir(dataDir, { recursive: true, withFileTypes: true }))
        if (f.isFile()) stored.push(await fsp.readFile(path.join(f.parentPath ?? f.path, f.name)));
      if (database) stored.push(await pgDump(database.url));
      return Buffer.concat(stored);
    },
    // SIGTERM, then the exit status; the data folder is removed.
    async stop() {
      if (!exitInfo) child.kill('SIGTERM');
      let timer;
      const timeout = new Promise((r) => (timer = setTimeout(() => r(null), 15000)));
      const result = await Promise.race([exited, timeout]);
      clearTimeout(timer);
      if (!result) child.kill('SIGKILL');
      await fsp.rm(dataDir, { recursive: true, force: true });
      if (database) await database.drop();
      if (!result) throw new Error('server did not stop within 15 s of SIGTERM');
      return result;
    },
  };
  return srv;
}

// For after(): stops the server and fails unless it exited cleanly.
export async function stopAndCheck(srv) {
  if (!srv) return;
  const { code, signal } = await srv.stop();
  if (code !== 0) throw new Error(`server exit code ${code}, signal ${signal}:\n${srv.output.slice(-4000)}`);
}
