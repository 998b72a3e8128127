// The clients page for a book of 2,000 clients (with 4,000 quotes and 6,000 invoices) against one of
// 20, in the same run on one tolvane-server serving the built interface: time from the click on
// "Clients" to the first drawn card, and from a keystroke in the search field to the filtered grid.
// Prints the medians and their ratios.
import { createClient } from '@supabase/supabase-js';
import { chromium } from 'playwright-core';
import { handedOut, launch, median, newAccount, signIn, startServer } from '../lib/harness.mjs';

const RUNS = Number(process.env.BENCH_RUNS || 9);

async function account(srv, label, clients) {
  const { client, id, email, password } = await newAccount(createClient, srv, label);
  const put = async (table, rows) => {
    for (let i = 0; i < rows.length; i += 500) {
      const { data: done, error: e } = await client.from(table).insert(rows.slice(i, i + 500)).select('id');
      if (e) throw new Error(`${table}: ${e.message}`);
      rows.splice(i, done.length, ...done.map((d, k) => ({ ...rows[i + k], id: d.id })));
    }
    return rows;
  };
  await client.from('profils').insert({ id, nom: 'Bench', siret: '73282932000074', adresse: '1 quai', code_postal: '44000', ville: 'Nantes' });
  const rows = await put(
    'clients',
    Array.from({ length: clients }, (_, i) => ({ nom: `Client ${i}`, entreprise: i % 3 ? null : `Société ${i}`, email: `c${i}@exemple.fr`, ville: ['Nantes', 'Rennes', 'Brest'][i % 3] })),
  );
  const money = { lignes: [], sous_total_ht: 100, total_tva: 20, total_ttc: 120 };
  await put('devis', rows.flatMap((c, i) => [0, 1].map((k) => ({ numero: `D${i}-${k}`, client_id: c.id, titre: 'Travaux', statut: 'accepte', ...money, date_emission: '2026-01-10' }))));
  const given = await handedOut(client, 'factures:bench', rows.length * 3);
  await put('factures', rows.flatMap((c, i) => [0, 1, 2].map((k) => ({ numero: `F${i}-${given[3 * i + k]}`, client_id: c.id, titre: 'Travaux', statut: k ? 'payee' : 'emise', ...money, date_emission: '2026-01-12', date_echeance: '2026-02-12' }))));
  return { email, password };
}

async function measure(browser, srv, who, term) {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 }, locale: 'fr-FR' });
  await signIn(page, srv, who);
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

const srv = await startServer('clients');
const browser = await launch(chromium);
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
