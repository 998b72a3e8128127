// 5,000 client rows through the import assistant of the built interface, on one
// tolvane-server: reading the CSV file, checking it and writing it in batches of
// 50, each from the click to the screen that follows. Prints the medians of a few
// runs, each on a fresh account, and checks that the 5,000 clients were stored.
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
const RUNS = Number(process.env.BENCH_RUNS || 3);
const UI_VERSION = JSON.parse(fs.readFileSync(path.join(ROOT, 'ui', 'package.json'), 'utf8')).version;
const ROWS = 5000;
const GOAL_MS = 5000;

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
  const dataDir = await fsp.mkdtemp(path.join(os.tmpdir(), 'tolvane-bench-import-'));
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

const STREETS = ['rue des Lilas', 'quai de la Fosse', 'avenue de la République', 'chemin du Moulin', 'place du Marché'];
const TOWNS = [['44000', 'Nantes'], ['35000', 'Rennes'], ['69003', 'Lyon'], ['13001', 'Marseille'], ['75011', 'Paris']];

const addressOf = (i) => (i % 4 === 0 ? `Bâtiment ${i % 9}\r\n${i % 120} ${STREETS[i % 5]}` : `${i % 120} ${STREETS[i % 5]}`);

/** An export of another program: quoted cells, a line break in one address in four. */
function clientsCsv() {
  const lines = ['Nom;Prénom;Entreprise;Email;Téléphone;Adresse;Code postal;Ville;SIRET;Notes'];
  for (let i = 0; i < ROWS; i++) {
    const [cp, ville] = TOWNS[i % TOWNS.length];
    const address = addressOf(i);
    lines.push(
      [`Client ${i}`, 'Léa', `Entreprise ${i} SARL`, `client${i}@exemple.fr`, '06 01 02 03 04', `"${address}"`, cp, ville, '732 829 320 00074', '"Relance ""douce"""'].join(';'),
    );
  }
  return '\uFEFF' + lines.join('\r\n') + '\r\n';
}

async function account(srv) {
  const client = createClient(srv.url, srv.anonKey, { auth: { persistSession: false, autoRefreshToken: false } });
  const email = `import-${crypto.randomBytes(4).toString('hex')}@example.com`;
  const password = 'Bench-' + crypto.randomBytes(8).toString('hex');
  const { error } = await client.auth.signUp({ email, password });
  if (error) throw error;
  return { client, email, password };
}

async function oneRun(browser, srv, file) {
  const user = await account(srv);
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 }, locale: 'fr-FR' });
  // The welcome assistant and the release notes are for people, not for this run.
  await context.addInitScript((version) => {
    localStorage.setItem('brelane_onboarding_done', '1');
    localStorage.setItem('brelane_release_notes_seen', version);
  }, UI_VERSION);
  const page = await context.newPage();
  await page.goto(srv.url + '/');
  await page.getByLabel('Email').fill(user.email);
  await page.getByLabel('Mot de passe', { exact: true }).fill(user.password);
  await page.getByRole('button', { name: 'Se connecter', exact: true }).last().click();
  await page.getByRole('link', { name: 'Importer donnees' }).click();
  await page.getByRole('button', { name: /^Clients/ }).click();
  await page.getByText('Déposez votre fichier ici').waitFor();

  const wait = { timeout: 120000 };
  const t0 = performance.now();
  await page.getByTestId('import-input').setInputFiles(file);
  await page.getByText(`${ROWS} ligne(s) détectée(s)`).waitFor(wait);
  const t1 = performance.now();
  await page.getByRole('button', { name: 'Vérifier les données' }).click();
  await page.getByRole('button', { name: `Importer ${ROWS} enregistrements` }).waitFor(wait);
  const t2 = performance.now();
  await page.getByRole('button', { name: `Importer ${ROWS} enregistrements` }).click();
  await page.getByText('Import terminé !').waitFor(wait);
  const t3 = performance.now();
  const summary = await page.getByTestId('import-summary').textContent();
  await context.close();

  const { count, error } = await user.client.from('clients').select('id', { count: 'exact', head: true });
  if (error) throw error;
  const { data: sample } = await user.client.from('clients').select('adresse').eq('nom', 'Client 8').single();
  return { read: t1 - t0, check: t2 - t1, write: t3 - t2, total: t3 - t0, count, summary, multiline: sample?.adresse === addressOf(8).replace('\r\n', '\n') };
}

async function main() {
  const srv = await startServer();
  const dir = await fsp.mkdtemp(path.join(os.tmpdir(), 'bench-import-'));
  const file = path.join(dir, 'clients.csv');
  await fsp.writeFile(file, clientsCsv());
  const browser = await chromium.launch({ executablePath: CHROMIUM, headless: true, args: ['--no-sandbox', '--disable-gpu'] });
  try {
    const size = (await fsp.stat(file)).size;
    console.log(`Import assistant: ${ROWS.toLocaleString('en')} client rows (${(size / 1e6).toFixed(2)} MB CSV), ${RUNS} runs, each on a new account`);
    // Browser, server and the rest of the machine share its cores: the load says how far to trust one run.
    console.log(`   ${os.cpus().length} cores, load average ${os.loadavg()[0].toFixed(1)} at the start`);
    const runs = [];
    for (let i = 0; i < RUNS; i++) {
      const r = await oneRun(browser, srv, file);
      runs.push(r);
      console.log(
        `   run ${i + 1}: read ${r.read.toFixed(0)} ms, check ${r.check.toFixed(0)} ms, write ${r.write.toFixed(0)} ms, ` +
          `total ${(r.total / 1000).toFixed(2)} s; stored ${r.count}, multi-line address kept: ${r.multiline ? 'yes' : 'NO'}; page says "${r.summary}"`,
      );
    }
    const total = median(runs.map((r) => r.total));
    const allStored = runs.every((r) => r.count === ROWS && r.multiline);
    console.log(
      `   median: read ${median(runs.map((r) => r.read)).toFixed(0)} ms, check ${median(runs.map((r) => r.check)).toFixed(0)} ms, ` +
        `write ${median(runs.map((r) => r.write)).toFixed(0)} ms (100 batches of 50, then the store reloaded)`,
    );
    console.log(`   end to end ${(total / 1000).toFixed(2)} s   goal < ${GOAL_MS / 1000} s: ${total < GOAL_MS ? 'met' : 'MISSED'}` +
      (allStored ? '' : '   (NOT every run stored all rows)'));
  } finally {
    await browser.close();
    await srv.stop();
    await fsp.rm(dir, { recursive: true, force: true });
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
