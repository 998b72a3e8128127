// Start-up of the interface to its first drawn page, for an account holding
// 2,000 clients, 5,000 quotes and 10,000 invoices against an empty account,
// in the same run, on one tolvane-server serving the built interface.
// Prints the medians, their ratio and the requests each start-up made.
import crypto from 'node:crypto';
import { createClient } from '@supabase/supabase-js';
import { chromium } from 'playwright-core';
import { launch, median, newAccount, QUIET_ARGS, signIn, skipWelcome, startServer } from '../lib/harness.mjs';

const RUNS = Number(process.env.BENCH_RUNS || 7);
const SIZES = { clients: 2000, devis: 5000, factures: 10000 };
const GOAL_MS = 2000;

const day = (offset) => new Date(Date.now() + offset * 86400000).toISOString().slice(0, 10);

function lines(n, seed) {
  return Array.from({ length: n }, (_, i) => ({
    id: `l${seed}-${i}`,
    type: 'ligne',
    designation: `Fourniture et pose ${i + 1}`,
    description: 'Travaux selon descriptif',
    quantite: 1 + (i % 4),
    unite: 'u',
    prix_unitaire_ht: 100 + i,
    taux_tva: i % 3 === 0 ? 10 : 20,
    total_ht: (1 + (i % 4)) * (100 + i),
    total_ttc: (1 + (i % 4)) * (100 + i) * 1.2,
  }));
}

async function insertAll(client, table, rows) {
  for (let i = 0; i < rows.length; i += 500) {
    const { error } = await client.from(table).insert(rows.slice(i, i + 500));
    if (error) throw new Error(`${table}: ${error.message}`);
  }
}

async function fill(user) {
  const c = user.client;
  const { error } = await c.from('profils').insert({ id: user.id, nom: 'Grande Entreprise BTP', couleur_principale: 'vert' });
  if (error) throw error;
  const clients = Array.from({ length: SIZES.clients }, (_, i) => ({
    id: crypto.randomUUID(),
    nom: `Client ${i}`,
    entreprise: i % 2 ? `Societe ${i} SARL` : null,
    email: `client${i}@exemple.fr`,
    ville: ['Nantes', 'Lyon', 'Lille', 'Rennes'][i % 4],
  }));
  await insertAll(c, 'clients', clients);
  const doc = (i, prefix) => ({
    client_id: clients[i % clients.length].id,
    numero: `${prefix}-${String(i).padStart(6, '0')}`,
    titre: `Chantier ${i}`,
    lignes: lines(5, i),
    sous_total_ht: 1000,
    total_tva: 200,
    total_ttc: 1200,
    date_emission: day(-200 + (i % 150)),
  });
  await insertAll(
    c,
    'devis',
    Array.from({ length: SIZES.devis }, (_, i) => ({ ...doc(i, 'DEV'), statut: ['accepte', 'envoye', 'refuse'][i % 3], date_validite: day(30) })),
  );
  // Issued invoices are paid, already late or not yet due: a start-up has nothing to write back.
  await insertAll(
    c,
    'factures',
    Array.from({ length: SIZES.factures }, (_, i) => ({
      ...doc(i, 'FAC'),
      statut: ['payee', 'payee', 'en_retard', 'emise'][i % 4],
      date_echeance: i % 4 === 3 ? day(20) : day(-10),
    })),
  );
}

async function measure(browser, srv, user) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  await skipWelcome(context);
  const page = await context.newPage();
  // The moment the top bar's title is first in the document, from the navigation start.
  await page.addInitScript(() => {
    const seen = () => {
      if (document.querySelector('[data-testid="page-title"]')) {
        window.__firstPage = performance.now();
        return true;
      }
      return false;
    };
    new MutationObserver((_, obs) => seen() && obs.disconnect()).observe(document, { childList: true, subtree: true });
  });
  await signIn(page, srv, user);
  await page.waitForFunction(() => window.__firstPage != null, null, { timeout: 60000 });

  const times = [];
  let requests = [];
  for (let i = 0; i < RUNS; i++) {
    const seen = [];
    const record = (r) => {
      const u = new URL(r.url());
      if (/^\/(rest|auth|storage|functions)\/v1\//.test(u.pathname)) seen.push(`${r.method()} ${u.pathname}`);
    };
    page.on('request', record);
    await page.reload();
    await page.waitForFunction(() => window.__firstPage != null, null, { timeout: 60000 });
    times.push(await page.evaluate(() => window.__firstPage));
    await page.waitForLoadState('networkidle');
    page.off('request', record);
    requests = seen;
  }
  // What the account holds, as the frame shows it: the late invoices of the alert.
  await page.getByRole('button', { name: 'Alertes et points a traiter' }).click();
  const alert = await page.locator('[data-alert="factures-retard"] p').first().textContent({ timeout: 2000 }).catch(() => 'no late invoice');
  await context.close();
  return { times, requests, alert };
}

function summarise(requests) {
  const counts = new Map();
  for (const r of requests) counts.set(r, (counts.get(r) ?? 0) + 1);
  return [...counts].map(([k, n]) => `${n}× ${k}`).join(', ');
}

const srv = await startServer('frame');
const browser = await launch(chromium, QUIET_ARGS);
try {
  const empty = await newAccount(createClient, srv, 'vide');
  const large = await newAccount(createClient, srv, 'grand');
  const t0 = Date.now();
  await fill(large);
  console.log(`seeded ${SIZES.clients} clients, ${SIZES.devis} quotes, ${SIZES.factures} invoices in ${((Date.now() - t0) / 1000).toFixed(1)} s`);

  const a = await measure(browser, srv, empty);
  const b = await measure(browser, srv, large);
  const ma = median(a.times);
  const mb = median(b.times);
  console.log(`empty account: first page drawn after ${ma.toFixed(0)} ms (median of ${RUNS}; ${a.times.map((x) => x.toFixed(0)).join(' ')})`);
  console.log(`  requests: ${a.requests.length} (${summarise(a.requests)})`);
  console.log(`large account: first page drawn after ${mb.toFixed(0)} ms (median of ${RUNS}; ${b.times.map((x) => x.toFixed(0)).join(' ')})`);
  console.log(`  requests: ${b.requests.length} (${summarise(b.requests)})`);
  console.log(`  shown: ${b.alert} (expected ${SIZES.factures / 4})`);
  console.log(`ratio large / empty: ${(mb / ma).toFixed(2)}`);
  console.log(`goal: large account under ${GOAL_MS} ms: ${mb < GOAL_MS ? 'met' : 'MISSED'}; same requests for both: ${a.requests.length === b.requests.length ? 'yes' : 'NO'}`);
} finally {
  await browser.close();
  await srv.stop();
}
