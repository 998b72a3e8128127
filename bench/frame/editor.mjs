// The quote form's line editor for a quote of 500 entries against one of 5, in the same run on one
// tolvane-server serving the built interface: time from the click on "Modifier" to the first
// painted rows, from a keystroke in a line's quantity to the next paint (p50/p95), and from a
// click on "Ligne prestation" to the next paint. Prints the figures and their ratios.
import crypto from 'node:crypto';
import { createClient } from '@supabase/supabase-js';
import { chromium } from 'playwright-core';
import { launch, newAccount, QUIET_ARGS, signIn, skipWelcome, startServer } from '../lib/harness.mjs';

const ROUNDS = Number(process.env.BENCH_RUNS || 3);
const KEYSTROKES = 10 * ROUNDS;
const ADDS = 2 * ROUNDS;
const SIZES = [5, 500];

const quantile = (xs, q) => {
  const s = [...xs].sort((a, b) => a - b);
  const pos = (s.length - 1) * q;
  const lo = Math.floor(pos);
  return s[lo] + (s[Math.min(lo + 1, s.length - 1)] - s[lo]) * (pos - lo);
};
const median = (xs) => quantile(xs, 0.5);

const round2 = (x) => Math.round(x * 100) / 100;

/** n entries: sections of a title and up to 19 priced lines, with a few rich descriptions. */
function entries(n) {
  const out = [];
  for (let i = 0; out.length < n; i++) {
    if (i % 20 === 0) {
      out.push({ id: crypto.randomUUID(), type: 'section', description: `Lot ${i / 20 + 1}`, quantite: 1, unite: '', prix_unitaire_ht: 0, taux_tva: 20, total_ht: 0, total_ttc: 0 });
      continue;
    }
    const quantite = 1 + (i % 4);
    const prix = 40 + (i % 37) * 3.5;
    const ht = round2(quantite * prix);
    out.push({
      id: crypto.randomUUID(),
      type: 'ligne',
      description: `Fourniture et pose ${i}\nSelon descriptif technique`,
      description_html: `<b>Fourniture et pose ${i}</b><br>Selon descriptif technique`,
      quantite,
      unite: 'm2',
      prix_unitaire_ht: prix,
      cout_unitaire_ht: round2(prix * 0.6),
      taux_tva: 20,
      total_ht: ht,
      total_ttc: round2(ht * 1.2),
    });
  }
  return out;
}

async function seed(srv) {
  const { client, id, email, password } = await newAccount(createClient, srv, 'editeur');
  const put = async (table, row) => {
    const { data: done, error: e } = await client.from(table).insert(row).select().single();
    if (e) throw new Error(`${table}: ${e.message}`);
    return done;
  };
  await put('profils', { id, nom: 'Bati Ouest', siret: '73282932000074' });
  const cl = await put('clients', { nom: 'Martin', entreprise: 'Toits Martin', adresse: '3 rue Kervegan', code_postal: '44000', ville: 'Nantes' });
  const today = new Date().toISOString().slice(0, 10);
  for (const n of SIZES) {
    const lignes = entries(n);
    await put('devis', {
      client_id: cl.id,
      numero: `BROUILLON-BENCH-${n}`,
      titre: `Devis de ${n} lignes`,
      statut: 'brouillon',
      lignes,
      sous_total_ht: 0,
      total_tva: 0,
      total_ttc: 0,
      date_emission: today,
      date_validite: today,
    });
  }
  return { email, password };
}

// In the page: each measure runs from an event's time stamp to the first task after the frame
// that follows it, i.e. once the frame with the change has been laid out and painted.
function installProbe() {
  window.__samples = [];
  window.__afterPaint = (start) =>
    requestAnimationFrame(() => setTimeout(() => window.__samples.push(performance.now() - start), 0));
  document.addEventListener(
    'input',
    (e) => {
      if (e.target?.getAttribute?.('aria-label') === 'Quantite') window.__afterPaint(e.timeStamp);
    },
    true,
  );
  document.addEventListener(
    'click',
    (e) => {
      const b = e.target?.closest?.('button');
      if (b && b.textContent?.trim() === 'Ligne prestation') window.__afterPaint(e.timeStamp);
    },
    true,
  );
}

async function nextSample(page, count) {
  await page.waitForFunction((n) => window.__samples.length >= n, count, { timeout: 30000, polling: 10 });
  return page.evaluate(() => window.__samples.at(-1));
}

async function openForm(page, titre) {
  const row = page.locator('table tbody tr', { hasText: titre });
  await row.hover();
  const button = row.getByRole('button', { name: 'Modifier', exact: true });
  await button.waitFor();
  // From the click to the frame after the first row of the editor is in the document.
  const ms = await button.evaluate(
    (b) =>
      new Promise((resolve) => {
        const start = performance.now();
        const done = () => requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - start), 0));
        const seen = () => document.querySelector('[role="dialog"] tr[data-ligne-id]');
        const obs = new MutationObserver(() => {
          if (seen()) {
            obs.disconnect();
            done();
          }
        });
        obs.observe(document.body, { childList: true, subtree: true });
        b.click();
      }),
  );
  return ms;
}

// One round on one quote: opened twice (closed in between), keystrokes in the quantity of its third
// entry, lines added, then closed without saving. Rounds alternate between the quotes so that the
// load of the machine weighs on both alike.
async function round(page, n, into) {
  const titre = `Devis de ${n} lignes`;
  const form = page.getByRole('dialog');
  for (let i = 0; i < 2; i++) {
    into.opens.push(await openForm(page, titre));
    await page.waitForTimeout(300);
    if (i === 0) {
      await form.getByRole('button', { name: 'Annuler', exact: true }).click();
      await form.waitFor({ state: 'detached' });
    }
  }
  const field = form.locator('tr[data-ligne-id]').nth(2).getByLabel('Quantite');
  await field.click();
  await page.keyboard.press('End');
  await page.evaluate(() => (window.__samples = []));
  for (let i = 0; i < KEYSTROKES / ROUNDS; i++) {
    await page.keyboard.press(i % 2 === 0 ? String((i / 2) % 10) : 'Backspace');
    into.keys.push(await nextSample(page, i + 1));
  }
  into.total = (await form.getByText('Total TTC', { exact: true }).locator('..').textContent()).replace(/\s+/g, ' ').trim();
  await page.evaluate(() => (window.__samples = []));
  const add = form.getByRole('button', { name: 'Ligne prestation', exact: true });
  for (let i = 0; i < ADDS / ROUNDS; i++) {
    await add.click();
    into.adds.push(await nextSample(page, i + 1));
    await page.waitForTimeout(100);
  }
  into.rows = await form.locator('tr[data-ligne-id]').count();
  await form.getByRole('button', { name: 'Annuler', exact: true }).click();
  await form.waitFor({ state: 'detached' });
}

const srv = await startServer('editor');
const browser = await launch(chromium, QUIET_ARGS);
try {
  const user = await seed(srv);
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 }, locale: 'fr-FR' });
  await skipWelcome(context);
  const page = await context.newPage();
  await page.addInitScript(installProbe);
  await signIn(page, srv, user);
  await page.locator('[data-testid="page-title"]').waitFor({ timeout: 60000 });
  await page.goto(srv.url + '/devis');
  await page.locator('table tbody tr', { hasText: 'Devis de 500 lignes' }).waitFor({ timeout: 60000 });

  const results = Object.fromEntries(SIZES.map((n) => [n, { opens: [], keys: [], adds: [] }]));
  for (let r = 0; r < ROUNDS; r++) for (const n of SIZES) await round(page, n, results[n]);
  for (const n of SIZES) {
    const r = results[n];
    Object.assign(r, { open: median(r.opens), keyP50: median(r.keys), keyP95: quantile(r.keys, 0.95), add: median(r.adds) });
    console.log(`${n} entries: open ${r.open.toFixed(0)} ms (median of ${r.opens.length}; ${r.opens.map((x) => x.toFixed(0)).join(' ')})`);
    console.log(`  keystroke in a quantity to next paint: p50 ${r.keyP50.toFixed(1)} ms, p95 ${r.keyP95.toFixed(1)} ms (${r.keys.length} keystrokes)`);
    console.log(`  add a line to next paint: ${r.add.toFixed(1)} ms (median of ${r.adds.length}; ${r.adds.map((x) => x.toFixed(0)).join(' ')})`);
    console.log(`  rows drawn at the end: ${r.rows}; ${r.total}`);
  }
  const [small, large] = SIZES.map((n) => results[n]);
  const ratio = (a, b) => (b / a).toFixed(2);
  const lines = [
    ['open', small.open, large.open],
    ['keystroke p50', small.keyP50, large.keyP50],
    ['keystroke p95', small.keyP95, large.keyP95],
    ['add a line', small.add, large.add],
  ];
  for (const [what, a, b] of lines) console.log(`ratio ${SIZES[1]} / ${SIZES[0]}, ${what}: ${ratio(a, b)}${b / a <= 2 ? '' : ' (over 2)'}`);
  await context.close();
} finally {
  await browser.close();
  await srv.stop();
}
