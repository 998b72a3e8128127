// 5,000 client rows through the import assistant of the built interface, on one
// tolvane-server: reading the CSV file, checking it and writing it in batches of
// 50, each from the click to the screen that follows. Prints the medians of a few
// runs, each on a fresh account, and checks that the 5,000 clients were stored.
import fsp from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { createClient } from '@supabase/supabase-js';
import { chromium } from 'playwright-core';
import { launch, median, newAccount, signIn, skipWelcome, startServer } from '../lib/harness.mjs';

const RUNS = Number(process.env.BENCH_RUNS || 3);
const ROWS = 5000;
const GOAL_MS = 5000;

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

async function oneRun(browser, srv, file) {
  const user = await newAccount(createClient, srv, 'import');
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 }, locale: 'fr-FR' });
  await skipWelcome(context);
  const page = await context.newPage();
  await signIn(page, srv, user);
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
  const srv = await startServer('import');
  const dir = await fsp.mkdtemp(path.join(os.tmpdir(), 'bench-import-'));
  const file = path.join(dir, 'clients.csv');
  await fsp.writeFile(file, clientsCsv());
  const browser = await launch(chromium);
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
