// The clients page for a book of 2,000 clients (with 4,000 quotes and 6,000 invoices) against one of
// 20, in the same run on one tolvane-server serving the built interface: time from the click on
// "Clients" to the first drawn card, and from a keystroke in the search field to the filtered grid.
// Prints the medians and their ratios.
import { spawn } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import fsp from 'node:fs/promises';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { createClient } from '@supabase/supabase-js';
import { chromium } from 'playwright-core';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const fromRoot = (p) => (path.isAbsolute(p) ? p : path.join(ROOT, p));
const SERVER = fromRoot(process.env.TOLVANE_SERVER || 'build/server/tolvane-server');
const UI = fromRoot(process.env.TOLVANE_UI_DIR || 'ui/dist');
const CHROMIUM = process.env.CHROMIUM_PATH || '/usr/bin/chromium';
const RUNS = Number(process.env.BENCH_RUNS || 9);

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const median = (xs) => {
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

async function startServer() {
  for (const p of [SERVER, path.join(UI, 'index.html')]) if (!fs.existsSync(p)) throw new Error(`not found: ${p}`);
  const dataDir = await fsp.mkdtemp(path.join(os.tmpdir(), 'tolvane-bench-clients-'));
  const port = await freePort();
  const url = `http://127.0.0.1:${port}`;
  const anonKey = 'sb_publishable_' + crypto.randomBytes(24).toString('base64url').slice(0, 31);
  const child = spawn(SERVER, ['--listen', `127.0.0.1:${port}`, '--data', dataDir, '--ui', UI], {
    env: { ...process.env, TOLVANE_ANON_KEY: anonKey, TOLVANE_QUIET: '1' },
    stdio: 'ignore',
  });
  for (const deadline = Date.now() + 20000; ; ) {
    try {
      if ((await fetch(`${url}/health`)).ok) break;
    } catch {
      // not yet listening
    }
    if (Date.now() > deadline) throw new Error('server did not start');
    await sleep(50);
  }
  return {
    url,
    anonKey,
    async stop() {
      child.kill('SIGTERM');
      await new Promise((r) => child.once('exit', r));
      await fsp.rm(dataDir, { recursive: true, force: true });
    },
  };
}

async function account(srv, label, clients) {
  const client = createClient(srv.url, srv.anonKey, { auth: { persistSession: false, autoRefreshToken: false } });
  const email = `${label}-${crypto.randomBytes(4).toString('hex')}@example.com`;
  const password = 'Bench-' + crypto.randomBytes(8).toString('hex');
  const { data, error } = await client.auth.signUp({ email, password });
  if (error) throw error;
  const put = async (table, rows) => {
    for (let i = 0; i < rows.length; i += 500) {
      const { data: done, error: e } = await client.from(table).insert(rows.slice(i, i + 500)).select('id');
      if (e) throw new Error(`${table}: ${e.message}`);
      rows.splice(i, done.length, ...done.map((d, k) => ({ ...rows[i + k], id: d.id })));
    }
    return rows;
  };
  await client.from('profils').insert({ id: data.user.id, nom: 'Bench', siret: '73282932000074', adresse: '1 quai', code_postal: '44000', ville: 'Nantes' });
  const rows = await put(
    'clients',
    Array.from({ length: clients }, (_, i) => ({ nom: `Client ${i}`, entreprise: i % 3 ? null : `Société ${i}`, email: `c${i}@exemple.fr`, ville: ['Nantes', 'Rennes', 'Brest'][i % 3] })),
  );
  const money = { lignes: [], sous_total_ht: 100, total_tva: 20, total_ttc: 120 };
  await put('devis', rows.flatMap((c, i) => [0, 1].map((k) => ({ numero: `D${i}-${k}`, client_id: c.id, titre: 'Travaux', statut: 'accepte', ...money, date_emission: '2026-01-10' }))));
  await put('factures', rows.flatMap((c, i) => [0, 1, 2].map((k) => ({ numero: `F${i}-${k}`, client_id: c.id, titre: 'Travaux', statut: k ? 'payee' : 'emise', ...money, date_emission: '2026-01-12', date_echeance: '2026-02-12' }))));
  return { email, password };
}

async function measure(browser, srv, who, term) {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 }, locale: 'fr-FR' });
  await page.goto(srv.url + '/');
  await page.getByLabel('Email').fill(who.email);
  await page.getByLabel('Mot de passe', { exact: true }).fill(who.password);
  await page.getByRole('button', { name: 'Se connecter', exact: true }).last().click();
  await page.waitForFunction(() => document.querySelector('[data-testid="page-title"]')?.textContent === 'Tableau de bord', null, { timeout: 60000 });
  const draws = [];
  const keys = [];
  for (let run = 0; run < RUNS; run++) {
    draws.push(
      await page.evaluate(async () => {
        const link = [...document.querySelectorAll('nav a')].find((a) => a.getAttribute('href') === '/clients');
        const t0 = performance.now();
        link.click();
        await new Promise((r) => {
          const check = () => (document.querySelector('article[data-client-id]') ? requestAnimationFrame(() => r()) : requestAnimationFrame(check));
          check();
        });
        return performance.now() - t0;
      }),
    );
    keys.push(
      await page.evaluate(async (t) => {
        const input = document.querySelector('input[placeholder="Rechercher un client..."]');
        const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
        const t0 = performance.now();
        setValue.call(input, t);
        input.dispatchEvent(new Event('input', { bubbles: true }));
        await new Promise((r) => {
          const check = () => (document.querySelectorAll('article[data-client-id]').length === 1 ? requestAnimationFrame(() => r()) : requestAnimationFrame(check));
          check();
        });
        return performance.now() - t0;
      }, term),
    );
    await page.evaluate(() => [...document.querySelectorAll('nav a')].find((a) => a.getAttribute('href') === '/dashboard').click());
    await page.waitForFunction(() => document.querySelector('[data-testid="page-title"]')?.textContent === 'Tableau de bord');
  }
  await page.context().close();
  // The first run also loads the page's code: left out.
  return { draw: median(draws.slice(1)), key: median(keys.slice(1)) };
}

const srv = await startServer();
const browser = await chromium.launch({ executablePath: CHROMIUM, headless: true, args: ['--no-sandbox', '--disable-gpu'] });
try {
  const large = await account(srv, 'large', 2000);
  const small = await account(srv, 'small', 20);
  const l = await measure(browser, srv, large, 'client 1999');
  const s = await measure(browser, srv, small, 'client 19');
  console.log(`clients page, first card drawn: 2,000 clients ${l.draw.toFixed(1)} ms, 20 clients ${s.draw.toFixed(1)} ms, ratio ${(l.draw / s.draw).toFixed(2)}`);
  console.log(`keystroke to filtered grid: 2,000 clients ${l.key.toFixed(1)} ms, 20 clients ${s.key.toFixed(1)} ms, ratio ${(l.key / s.key).toFixed(2)}`);
} finally {
  await browser.close();
  await srv.stop();
}
