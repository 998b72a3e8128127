// The invoices page for a large account (2,000 clients, 5,000 quotes, 10,000 invoices of 10 lines)
// against a small one (100 invoices), in the same run on one tolvane-server serving the built
// interface: first rows after a click on "Factures" (and on "Devis"), a search keystroke and emptying the search
// (each to the next paint showing the right rows), a scroll by 5,000 px, the rows and elements in
// the document, the e-mail log requests; and what the invoice lines weigh in the start-up read.
// Prints the medians and the ratios large / small. BENCH_RUNS sets the runs per account (default 5).
import crypto from 'node:crypto';
import { createClient } from '@supabase/supabase-js';
import { chromium } from 'playwright-core';
import { handedOut, launch, median, newAccount, signIn as sendSignIn, startServer } from '../lib/harness.mjs';

const RUNS = Number(process.env.BENCH_RUNS || 5);
const LARGE = { clients: 2000, devis: 5000, factures: 10000 };
const SMALL = { clients: 20, devis: 50, factures: 100 };
// Each step may take long on a page that draws every row; past this it counts as this long.
const STEP_LIMIT_MS = Number(process.env.BENCH_STEP_LIMIT_MS || 120000);

const day = (offset) => new Date(Date.now() + offset * 86400000).toISOString().slice(0, 10);

// Ten priced lines whose totals add up to the document's totals, as the line editor writes them.
function lines(seed) {
  return Array.from({ length: 10 }, (_, i) => {
    const ht = (1 + (i % 4)) * (100 + i);
    return {
      id: `l${seed}-${i}`,
      type: 'ligne',
      description: `Fourniture et pose ${i + 1}`,
      quantite: 1 + (i % 4),
      unite: 'u',
      prix_unitaire_ht: 100 + i,
      taux_tva: 20,
      total_ht: ht,
      total_ttc: Math.round(ht * 120) / 100,
    };
  });
}

async function account(srv, label, sizes) {
  const { client, id, email, password } = await newAccount(createClient, srv, label);
  const put = async (table, rows) => {
    for (let i = 0; i < rows.length; i += 500) {
      const { error: e } = await client.from(table).insert(rows.slice(i, i + 500));
      if (e) throw new Error(`${table}: ${e.message}`);
    }
  };
  await client.from('profils').insert({ id, nom: 'Bench', siret: '73282932000074', adresse: '1 quai', code_postal: '44000', ville: 'Nantes' });
  const clients = Array.from({ length: sizes.clients }, (_, i) => ({
    id: crypto.randomUUID(),
    nom: `Client ${i}`,
    entreprise: i % 2 ? `Societe ${i} SARL` : null,
    email: `client${i}@exemple.fr`,
    ville: ['Nantes', 'Lyon', 'Lille', 'Rennes'][i % 4],
  }));
  await put('clients', clients);
  const ht = lines(0).reduce((s, l) => s + l.total_ht, 0);
  const doc = (i, prefix) => ({
    client_id: clients[i % clients.length].id,
    numero: `${prefix}-${String(i).padStart(6, '0')}`,
    titre: `Chantier ${i}`,
    lignes: lines(i),
    sous_total_ht: ht,
    total_tva: Math.round(ht * 20) / 100,
    total_ttc: Math.round(ht * 120) / 100,
    date_emission: day(-200 + (i % 150)),
  });
  await put('devis', Array.from({ length: sizes.devis }, (_, i) => ({ ...doc(i, 'DEV'), statut: ['accepte', 'envoye', 'refuse'][i % 3], date_validite: day(30) })));
  // Paid, already late or not yet due: the start-up has nothing to write back.
  const given = await handedOut(client, 'factures:bench', sizes.factures);
  await put(
    'factures',
    Array.from({ length: sizes.factures }, (_, i) => ({
      ...doc(i, 'FAC'),
      numero: `FAC-${String(given[i]).padStart(6, '0')}`,
      statut: ['payee', 'payee', 'en_retard', 'emise'][i % 4],
      date_echeance: i % 4 === 3 ? day(20) : day(-10),
    })),
  );
  return { email, password, client, sizes };
}

// In the page: the invoice rows in the document, and the element that scrolls them.
const PAGE_HELPERS = () => {
  window.__rows = () => document.querySelectorAll('tr[data-numero]');
  window.__scroller = () => {
    for (let e = document.querySelector('tr[data-numero]'); e; e = e.parentElement) {
      const s = getComputedStyle(e);
      if (/(auto|scroll)/.test(s.overflowY) && e.scrollHeight > e.clientHeight) return e;
    }
    return document.scrollingElement;
  };
  // The moment the first invoice row is in the document, from the navigation start.
  new MutationObserver((_, obs) => {
    if (document.querySelector('tr[data-numero]')) {
      window.__firstRow = performance.now();
      obs.disconnect();
    }
  }).observe(document, { childList: true, subtree: true });
  // Resolves at the first frame drawn after `ready()` holds.
  window.__paintWhen = (ready, limit) =>
    new Promise((resolve) => {
      const t0 = performance.now();
      const check = () => {
        if (ready()) requestAnimationFrame(() => setTimeout(() => resolve(true)));
        else if (performance.now() - t0 > limit) resolve(false);
        else requestAnimationFrame(check);
      };
      check();
    });
};

// One browser per account, so that both pages stay in view and the runs can alternate.
async function signIn(browser, srv, who) {
  const page = await browser.newPage({ viewport: { width: 1440, height: 900 }, locale: 'fr-FR' });
  const logUrls = [];
  page.on('request', (r) => {
    if (r.url().includes('/rest/v1/resend_log')) logUrls.push(r.url().length);
  });
  await page.addInitScript(PAGE_HELPERS);
  await sendSignIn(page, srv, who);
  await page.waitForFunction(() => document.querySelector('[data-testid="page-title"]')?.textContent === 'Tableau de bord', null, { timeout: 300000 });
  const r = { open: [], quotes: [], key: [], clear: [], scroll: [], rows: 0, elements: 0, matched: 0, logRequests: [], logLongest: 0 };
  return { page, logUrls, r };
}

async function runOnce({ page, logUrls, r }, run, term) {
  logUrls.length = 0;
  r.open.push(
    await page.evaluate(async (limit) => {
      const link = [...document.querySelectorAll('nav a')].find((a) => a.getAttribute('href') === '/factures');
      const t0 = performance.now();
      link.click();
      await window.__paintWhen(() => window.__rows().length > 0, limit);
      return performance.now() - t0;
    }, STEP_LIMIT_MS),
  );
  if (run === 0) {
    Object.assign(r, await page.evaluate(() => ({ rows: window.__rows().length, elements: document.getElementsByTagName('*').length })));
  }
  // The first listed number, to know when the emptied search shows the list again.
  const first = await page.evaluate(() => window.__rows()[0].dataset.numero);
  const key = await page.evaluate(
    async ([t, limit]) => {
      const input = document.querySelector('input[placeholder="Rechercher..."]');
      const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
      const t0 = performance.now();
      setValue.call(input, t);
      input.dispatchEvent(new Event('input', { bubbles: true }));
      await window.__paintWhen(() => {
        const rows = window.__rows();
        return rows.length > 0 && [...rows].every((row) => row.dataset.numero.includes(t));
      }, limit);
      return { ms: performance.now() - t0, matched: window.__rows().length };
    },
    [term, STEP_LIMIT_MS],
  );
  r.key.push(key.ms);
  r.matched = key.matched;
  r.clear.push(
    await page.evaluate(
      async ([f, limit]) => {
        const input = document.querySelector('input[placeholder="Rechercher..."]');
        const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
        const t0 = performance.now();
        setValue.call(input, '');
        input.dispatchEvent(new Event('input', { bubbles: true }));
        await window.__paintWhen(() => window.__rows()[0]?.dataset.numero === f && window.__rows().length > 1, limit);
        return performance.now() - t0;
      },
      [first, STEP_LIMIT_MS],
    ),
  );
  r.scroll.push(
    await page.evaluate(async (limit) => {
      const scroller = window.__scroller();
      const t0 = performance.now();
      const target = scroller.scrollTop + 5000;
      scroller.scrollTop = target;
      const box = scroller === document.scrollingElement ? { top: 0, bottom: innerHeight } : scroller.getBoundingClientRect();
      // Drawn once a row covers the middle of the scrolled area.
      const middle = (box.top + Math.min(box.bottom, innerHeight)) / 2;
      await window.__paintWhen(() => [...window.__rows()].some((row) => {
        const b = row.getBoundingClientRect();
        return b.top <= middle && b.bottom >= middle;
      }), limit);
      return performance.now() - t0;
    }, STEP_LIMIT_MS),
  );
  // The quotes page of the same account: 5,000 quotes with their margin, score and invoicing.
  r.quotes.push(
    await page.evaluate(async (limit) => {
      const link = [...document.querySelectorAll('nav a')].find((a) => a.getAttribute('href') === '/devis');
      const t0 = performance.now();
      link.click();
      await window.__paintWhen(() => document.querySelector('tr[data-numero^="DEV-"]') != null, limit);
      return performance.now() - t0;
    }, STEP_LIMIT_MS),
  );
  r.logRequests.push(logUrls.length);
  r.logLongest = Math.max(r.logLongest, ...logUrls);
  await page.evaluate(() => [...document.querySelectorAll('nav a')].find((a) => a.getAttribute('href') === '/dashboard').click());
  await page.waitForFunction(() => document.querySelector('[data-testid="page-title"]')?.textContent === 'Tableau de bord', null, { timeout: STEP_LIMIT_MS });
}

async function reloads({ page, r }, srv) {
  // A reload straight on /factures: the start-up reads and the first rows, from the navigation start.
  r.reload = [];
  await page.goto(srv.url + '/factures');
  for (let run = 0; run < Math.min(RUNS, 3); run++) {
    await page.reload();
    await page.waitForFunction(() => window.__firstRow != null, null, { timeout: STEP_LIMIT_MS });
    r.reload.push(await page.evaluate(() => window.__firstRow));
  }
  await page.context().close();
}

// What one read of every invoice costs with and without the lines (the start-up's largest read).
async function invoiceRead(who) {
  const timed = async (columns) => {
    const t0 = performance.now();
    const { data, error } = await who.client.from('factures').select(columns).order('created_at', { ascending: false });
    if (error) throw error;
    return { ms: performance.now() - t0, bytes: JSON.stringify(data).length };
  };
  await timed('*');
  const all = await timed('*');
  const { data: one } = await who.client.from('factures').select('*').limit(1);
  const light = await timed(Object.keys(one[0]).filter((c) => c !== 'lignes').join(','));
  return { all, light };
}

const fmt = (x) => `${x.toFixed(0)} ms`;
const srv = await startServer('lists');
const browser = await launch(chromium);
try {
  const t0 = Date.now();
  const large = await account(srv, 'large', LARGE);
  const small = await account(srv, 'small', SMALL);
  console.log(`seeded ${LARGE.clients} clients, ${LARGE.devis} quotes, ${LARGE.factures} invoices of 10 lines (+ a small account) in ${((Date.now() - t0) / 1000).toFixed(1)} s`);
  // Runs alternate between the accounts, so that the load of the machine weighs on both alike.
  const other = await launch(chromium);
  const sc = await signIn(browser, srv, small);
  const lc = await signIn(other, srv, large);
  for (let run = 0; run < RUNS + 1; run++) {
    // One invoice number each: the last one of the account.
    await runOnce(sc, run, `FAC-${String(SMALL.factures - 1).padStart(6, '0')}`);
    await runOnce(lc, run, `FAC-${String(LARGE.factures - 1).padStart(6, '0')}`);
  }
  await reloads(sc, srv);
  await reloads(lc, srv);
  await other.close();
  const s = sc.r;
  const l = lc.r;
  const first = (name, a, b) => console.log(`${name.padEnd(34)} small ${fmt(a[0]).padStart(9)}   large ${fmt(b[0]).padStart(9)}   ratio ${(b[0] / a[0]).toFixed(2)}`);
  console.log('first visit (loads the page code, reads the sent marks)');
  first('first rows after a click', s.open, l.open);
  first('quotes page: first rows', s.quotes, l.quotes);
  for (const k of ['open', 'quotes', 'key', 'clear', 'scroll']) {
    s[k] = s[k].slice(1);
    l[k] = l[k].slice(1);
  }
  const row = (name, a, b) => console.log(`${name.padEnd(34)} small ${fmt(median(a)).padStart(9)}   large ${fmt(median(b)).padStart(9)}   ratio ${(median(b) / median(a)).toFixed(2)}`);
  console.log(`later visits, medians of ${RUNS} runs`);
  row('first rows after a click', s.open, l.open);
  row('search keystroke to its rows', s.key, l.key);
  row('quotes page: first rows', s.quotes, l.quotes);
  row('emptying the search', s.clear, l.clear);
  row('scroll by 5,000 px', s.scroll, l.scroll);
  row('reload on /factures to first row', s.reload, l.reload);
  console.log(`rows in the document               small ${s.rows}   large ${l.rows}; elements small ${s.elements}   large ${l.elements}; rows found by the search: ${s.matched} / ${l.matched}`);
  const visits = (x) => `${x.logRequests[0]} on the first visit, ${Math.max(0, ...x.logRequests.slice(1))} at most later`;
  console.log(`e-mail log reads                   small ${visits(s)}   large ${visits(l)}; longest address ${s.logLongest} / ${l.logLongest} characters`);
  const read = await invoiceRead(large);
  console.log(
    `reading the 10,000 invoices        with lines ${fmt(read.all.ms)} (${(read.all.bytes / 1e6).toFixed(1)} MB)   without ${fmt(read.light.ms)} (${(read.light.bytes / 1e6).toFixed(1)} MB)`,
  );
} finally {
  await browser.close();
  await srv.stop();
}
