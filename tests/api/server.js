// Starts a private tolvane-server for one test file: fresh data folder, free
// port, keys generated here so that tests can sign (and mis-sign) tokens.
import { spawn } from 'node:child_process';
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

export async function startServer({ env = {} } = {}) {
  const bin = serverBinary();
  if (!fs.existsSync(bin)) throw new Error(`server binary not found: ${bin} (set TOLVANE_SERVER_BIN)`);
  const dataDir = await fsp.mkdtemp(path.join(os.tmpdir(), 'tolvane-api-'));
  const port = await freePort();
  const anonKey = 'sb_publishable_' + randomAlnum(31);
  const jwtSecret = crypto.randomBytes(32).toString('hex');
  const url = `http://127.0.0.1:${port}`;

  const child = spawn(bin, ['--listen', `127.0.0.1:${port}`, '--data', dataDir], {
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
    anonKey,
    jwtSecret,
    dataDir,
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
    // SIGTERM, then the exit status; the data folder is removed.
    async stop() {
      if (!exitInfo) child.kill('SIGTERM');
      let timer;
      const timeout = new Promise((r) => (timer = setTimeout(() => r(null), 15000)));
      const result = await Promise.race([exited, timeout]);
      clearTimeout(timer);
      if (!result) child.kill('SIGKILL');
      await fsp.rm(dataDir, { recursive: true, force: true });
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
