// What a stranger can hold of the server: a body is read only once its
// header shows a key, a valid token and an acceptable length; one address
// holds a bounded number of connections; a header or body sent too slowly
// is cut; and running out of file descriptors stalls no one already served.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import net from 'node:net';
import { after, before, describe, it } from 'node:test';
import * as fx from './fixtures.js';
import { makeJwt, startServer, stopAndCheck } from './server.js';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const MB = 1024 * 1024;

// A plain connection from `localAddress` (any 127.x address is this machine).
function connect(srv, localAddress = '127.0.0.1') {
  const { hostname, port } = new URL(srv.url);
  return new Promise((resolve, reject) => {
    const socket = net.connect({ host: hostname, port: Number(port), localAddress });
    socket.bytes = Buffer.alloc(0);
    Object.defineProperty(socket, 'received', {
      get: () => socket.bytes.toString('utf8'),
      set: (v) => (socket.bytes = Buffer.from(v)),
    });
    socket.closedAt = null;
    socket.on('data', (d) => (socket.bytes = Buffer.concat([socket.bytes, d])));
    socket.on('error', () => {});
    socket.on('close', () => (socket.closedAt = Date.now()));
    socket.once('connect', () => resolve(socket));
    socket.once('error', reject);
  });
}

const statusOf = (socket) => Number(socket.received.match(/^HTTP\/1\.1 (\d{3})/)?.[1] ?? 0);

// Waits until the socket holds a whole answer (or is closed); its status.
async function answer(socket, ms = 5000) {
  const deadline = Date.now() + ms;
  for (;;) {
    const head = socket.bytes.indexOf('\r\n\r\n');
    if (head >= 0) {
      const length = Number(socket.bytes.subarray(0, head).toString().match(/content-length: (\d+)/i)?.[1] ?? 0);
      if (socket.bytes.length >= head + 4 + length) return statusOf(socket);
    }
    if (socket.closedAt || Date.now() > deadline) return statusOf(socket);
    await sleep(10);
  }
}

const get = (path, host = 'x') => `GET ${path} HTTP/1.1\r\nHost: ${host}\r\n\r\n`;

// Writes `total` bytes of body as fast as the server takes them, until it
// answers (as HTTP clients do) or closes.
async function pour(socket, total) {
  const chunk = Buffer.alloc(MB, 0x61);
  for (let sent = 0; sent < total && !socket.closedAt && !socket.destroyed && socket.bytes.length === 0; sent += chunk.length) {
    if (!socket.write(chunk.subarray(0, Math.min(chunk.length, total - sent))))
      await new Promise((r) => {
        socket.once('drain', r);
        socket.once('close', r);
      });
  }
}

// Peak resident memory of a process, in MB.
const peakMb = (pid) => Number(fs.readFileSync(`/proc/${pid}/status`, 'utf8').match(/VmHWM:\s+(\d+)/)[1]) / 1024;
// CPU seconds a process has used.
function cpuSeconds(pid) {
  const fields = fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return (Number(fields[11]) + Number(fields[12])) / 100;
}

describe('bodies before authentication', () => {
  let srv, B;
  before(async () => {
    srv = await startServer();
    B = await srv.newUser('voisin');
  });
  after(() => stopAndCheck(srv));

  it('20 bodies of 23 MB without a valid key or token are refused from their header; memory stays low; a user is served', async () => {
    const now = Math.floor(Date.now() / 1000);
    const cases = [
      ['no key', {}],
      ['key, no token', { apikey: srv.anonKey }],
      ['token signed with another secret', { apikey: srv.anonKey, Authorization: `Bearer ${makeJwt({ sub: B.id, role: 'authenticated', exp: now + 600 }, { secret: 'not-the-secret' })}` }],
      ['expired token', { apikey: srv.anonKey, Authorization: `Bearer ${srv.token({ sub: B.id, exp: now - 10 })}` }],
    ];
    const before = peakMb(srv.pid);
    const sockets = [];
    for (const [name, headers] of cases)
      for (let i = 0; i < 5; i++) {
        const s = await connect(srv);
        s.name = name;
        const lines = Object.entries({ Host: 'x', 'Content-Type': 'application/json', 'Content-Length': 23 * MB, ...headers });
        s.write(`POST /rest/v1/clients HTTP/1.1\r\n${lines.map(([k, v]) => `${k}: ${v}`).join('\r\n')}\r\n\r\n`);
        sockets.push(s);
      }
    const pouring = Promise.all(sockets.map((s) => pour(s, 23 * MB)));
    const started = Date.now();
    const { error } = await B.client.from('clients').insert(fx.client({ nom: 'Servi pendant le flot' }));
    const servedIn = Date.now() - started;
    await pouring;
    // A client still sending when the server closes may see its connection
    // reset before reading the answer; the server's log shows every refusal.
    for (const s of sockets) {
      const status = await answer(s);
      if (status === 0) continue;
      assert.equal(status, 401, `${s.name}: ${s.received.slice(0, 200)}`);
      assert.match(s.received, /API key|Authentification requise|Jeton d'accès invalide/, s.name);
    }
    assert.ok(sockets.filter((s) => statusOf(s) === 401).length >= 10, 'most clients read their refusal');
    assert.equal(srv.output.match(/POST \/rest\/v1\/clients 401 /g)?.length, 20, srv.output.slice(-2000));
    assert.equal(error, null);
    assert.ok(servedIn < 2000, `another user waited ${servedIn} ms`);
    const peak = peakMb(srv.pid);
    assert.ok(peak < before + 40, `peak resident memory ${peak.toFixed(1)} MB (was ${before.toFixed(1)} MB)`);
    assert.deepEqual((await B.client.from('clients').select('nom')).data, [{ nom: 'Servi pendant le flot' }]);
  });

  it('a signed-in user announcing a body past the route limit is refused with 413 before it is sent', async () => {
    const cases = [
      ['table write past the write budget', `/rest/v1/clients`, /lots plus petits/],
      ['file past its bucket limit', `/storage/v1/object/logos/${B.id}/enorme.png`, /Fichier trop volumineux/],
      ['function body past its limit', '/functions/v1/document-pdf', /trop volumineuse/],
    ];
    for (const [name, path, message] of cases) {
      const s = await connect(srv);
      s.write(
        `POST ${path} HTTP/1.1\r\nHost: x\r\napikey: ${srv.anonKey}\r\nAuthorization: Bearer ${B.session.access_token}\r\n` +
          `Content-Type: application/json\r\nContent-Length: ${23 * MB}\r\nExpect: 100-continue\r\n\r\n`,
      );
      // Asked to wait for "100 Continue", the client is answered without sending a byte of body.
      assert.equal(await answer(s), 413, `${name}: ${s.received.slice(0, 300)}`);
      assert.doesNotMatch(s.received, /100 Continue/, name);
      assert.match(s.received, message, name);
      s.destroy();
    }
  });
});

describe('connections per address', () => {
  let srv, B;
  before(async () => {
    srv = await startServer({ env: { TOLVANE_MAX_CONNECTIONS_PER_ADDRESS: '10' } });
    B = await srv.newUser('voisin');
  });
  after(() => stopAndCheck(srv));

  it('one address holds at most its share; the rest are refused while other addresses are served, and freed when it lets go', async () => {
    const held = [];
    for (let i = 0; i < 10; i++) {
      const s = await connect(srv, '127.0.0.2');
      s.write(get('/health'));
      assert.equal(await answer(s), 200);
      held.push(s);
    }
    const extra = [];
    for (let i = 0; i < 15; i++) {
      const s = await connect(srv, '127.0.0.2');
      s.write(get('/auth/v1/settings'));
      extra.push(s);
    }
    const statuses = await Promise.all(extra.map((s) => answer(s, 3000)));
    assert.deepEqual(statuses.filter((st) => st !== 429 && st !== 0), [], 'no extra connection is served');
    assert.ok(statuses.filter((st) => st === 429).length >= 5, `statuses ${statuses}`);
    for (const s of extra.filter((x) => statusOf(x) === 429)) assert.match(s.received, /Trop de demandes : trop de connexions/);
    // A health check from the flooding address is still answered, once the
    // refused connections have gone (past twice the share they are closed).
    for (const s of extra) s.destroy();
    let health = 0;
    for (let i = 0; i < 20 && health !== 200; i++) {
      const check = await connect(srv, '127.0.0.2');
      check.write(get('/health'));
      health = await answer(check, 3000);
      check.destroy();
      if (health !== 200) await new Promise((r) => setTimeout(r, 100));
    }
    assert.equal(health, 200);

    // Another address, and a user of this one, are served meanwhile.
    const other = await connect(srv, '127.0.0.3');
    other.write(get('/health'));
    assert.equal(await answer(other), 200);
    other.destroy();
    const { error } = await B.client.from('clients').insert(fx.client({ nom: 'Servi' }));
    assert.equal(error, null);

    for (const s of held) s.destroy();
    for (const s of extra) s.destroy();
    let again = 0;
    for (let tries = 0; tries < 20 && again !== 200; tries++) {
      await sleep(50);
      const s = await connect(srv, '127.0.0.2');
      s.write(get('/health'));
      again = await answer(s);
      s.destroy();
    }
    assert.equal(again, 200, 'the address is served again once its connections closed');
  });
});

describe('deadlines', () => {
  let srv, B;
  before(async () => {
    srv = await startServer({ env: { TOLVANE_HEADER_TIMEOUT: '1', TOLVANE_MIN_TRANSFER_RATE: '1000' } });
    B = await srv.newUser('lent');
  });
  after(() => stopAndCheck(srv));

  it('a header or body sent too slowly is cut at its deadline; an idle kept-alive connection is not', async () => {
    const opened = Date.now();
    const silent = await connect(srv);
    const trickle = await connect(srv);
    trickle.write('GET /health HTTP/1.1\r\n');
    const dripping = setInterval(() => trickle.closedAt || trickle.write('X'), 100);
    // 1 s for the header, then 1000 bytes at 1000 bytes/s: cut near 2 s.
    const slowBody = await connect(srv);
    slowBody.write(
      `POST /rest/v1/clients HTTP/1.1\r\nHost: x\r\napikey: ${srv.anonKey}\r\nAuthorization: Bearer ${B.session.access_token}\r\n` +
        `Content-Type: application/json\r\nContent-Length: 1000\r\n\r\n[{"nom":"Lent"`,
    );
    const bodyDrip = setInterval(() => slowBody.closedAt || slowBody.write('          '), 200);
    const idle = await connect(srv);
    idle.write(get('/health'));
    assert.equal(await answer(idle), 200);
    idle.received = '';

    await sleep(1600);
    try {
      assert.ok(silent.closedAt && silent.closedAt - opened < 1600, 'a connection that sends nothing is closed after the header deadline');
      assert.ok(trickle.closedAt && trickle.closedAt - opened < 1600, 'a header dripping a byte at a time is closed at its deadline');
      assert.equal(statusOf(trickle), 0);
      assert.equal(idle.closedAt, null, 'a kept-alive connection waits longer than a header may take');
      idle.write(get('/health'));
      assert.equal(await answer(idle), 200);
      await sleep(1400);
      assert.ok(slowBody.closedAt && slowBody.closedAt - opened < 3000, 'a body slower than the minimum rate is cut');
    } finally {
      clearInterval(dripping);
      clearInterval(bodyDrip);
      for (const s of [silent, trickle, slowBody, idle]) s.destroy();
    }
    assert.deepEqual((await B.client.from('clients').select('id')).data, []);
  });
});

describe('file descriptors', () => {
  it('a low open-file limit is raised to the hard limit at start', async () => {
    const srv = await startServer({ wrap: ['prlimit', '--nofile=200:4096', '--'] });
    try {
      const limits = fs.readFileSync(`/proc/${srv.pid}/limits`, 'utf8');
      assert.match(limits, /Max open files\s+4096\s+4096/);
    } finally {
      await stopAndCheck(srv);
    }
  });

  it('out of descriptors, the server says so, keeps serving open connections without spinning, and serves new ones once freed', async () => {
    const srv = await startServer({
      wrap: ['prlimit', '--nofile=160:160', '--'],
      env: { TOLVANE_MAX_CONNECTIONS: '100000', TOLVANE_MAX_CONNECTIONS_PER_ADDRESS: '100000' },
    });
    const flood = [];
    try {
      assert.match(srv.output, /limite de fichiers ouverts 160 \(plafond du système 160\)/);
      const kept = await connect(srv);
      kept.write(get('/health'));
      assert.equal(await answer(kept), 200);
      for (let i = 0; i < 250; i++) flood.push(await connect(srv, `127.0.1.${1 + (i % 200)}`));
      const fds = () => fs.readdirSync(`/proc/${srv.pid}/fd`).length;
      for (let tries = 0; tries < 100 && fds() < 155; tries++) await sleep(20);
      assert.ok(fds() >= 155, `${fds()} descriptors open`);

      const cpu = cpuSeconds(srv.pid);
      await sleep(1000);
      const spent = cpuSeconds(srv.pid) - cpu;
      assert.ok(spent < 0.3, `${spent} s of CPU in one second out of descriptors`);
      kept.received = '';
      const asked = Date.now();
      kept.write(get('/health'));
      assert.equal(await answer(kept), 200);
      assert.ok(Date.now() - asked < 500, 'an open connection is served at once');
      assert.match(srv.output, /plus de descripteur de fichier libre/);

      for (const s of flood) s.destroy();
      let again = 0;
      for (let tries = 0; tries < 40 && again !== 200; tries++) {
        await sleep(50);
        const s = await connect(srv);
        s.write(get('/health'));
        again = await answer(s, 1000);
        s.destroy();
      }
      assert.equal(again, 200);
      kept.destroy();
    } finally {
      for (const s of flood) s.destroy();
      await stopAndCheck(srv);
    }
  });
});
