// A long invoice list: the table holds only the rows in view, while the search,
// the sort, the select-all box, the export and the totals act on every invoice.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { after, before, test } from 'node:test';
import { axeViolations, dayOffset, screenshot, signInThroughForm, startBrowser, startServer, waitForTitle, grantSeedNumber } from './harness.js';

let srv;
let browser;
before(async () => {
  srv = await startServer();
  browser = await startBrowser();
});
after(async () => {
  await browser?.close();
  await srv?.stop();
});

const COUNT = 300;
const RULES = ['color-contrast', 'label', 'button-name', 'aria-allowed-attr', 'aria-required-children', 'aria-required-parent', 'td-headers-attr', 'th-has-data-cells'];
const numero = (i) => `F-${String(i).padStart(4, '0')}`;

async function downloaded(page, click) {
  const [download] = await Promise.all([page.waitForEvent('download'), click()]);
  return { name: download.suggestedFilename(), lines: fs.readFileSync(await download.path(), 'utf8').split('\n') };
}

// The totals bar's first figure, its spaces made plain.
const totalShown = async (page) => (await page.locator('span', { hasText: /^Total : / }).first().textContent()).replace(/\s/g, ' ');

const drawnNumbers = (page) => page.locator('tbody tr[data-numero]').evaluateAll((rows) => rows.map((r) => r.dataset.numero));

test('300 invoices: few rows drawn; search, sort, select-all, export and totals over the whole list', async () => {
  const user = await srv.newUser('longue-liste');
  const c = user.client;
  let r = await c.from('profils').insert({ id: user.id, nom: 'Bati Ouest', siret: '73282932000074' });
  assert.equal(r.error, null);
  r = await c.from('clients').insert({ nom: 'Martin', entreprise: 'Toits Martin' }).select().single();
  assert.equal(r.error, null);
  const clientId = r.data.id;
  const rows = Array.from({ length: COUNT }, (_, k) => {
    const i = k + 1;
    return {
      client_id: clientId,
      numero: numero(i),
      // One invoice deep in the list has a title of its own.
      titre: i === 7 ? 'Terrasse bois' : `Travaux ${i}`,
      statut: i % 2 ? 'payee' : 'emise',
      lignes: [],
      sous_total_ht: 100,
      total_tva: 20,
      total_ttc: i === 7 ? 240.5 : 120,
      date_emission: dayOffset(-5),
      date_echeance: dayOffset(25),
    };
  });
  await grantSeedNumber(c, 'factures', rows);
  r = await c.from('factures').insert(rows);
  assert.equal(r.error, null);

  const page = await browser.newPage({ acceptDownloads: true });
  await page.goto(srv.url + '/');
  await signInThroughForm(page, user.email, user.password);
  await waitForTitle(page, 'Tableau de bord');
  await page.goto(srv.url + '/factures');
  await waitForTitle(page, 'Factures');
  await page.locator('tbody tr[data-numero]').first().waitFor();

  // Latest number first, and only what fits in the box (plus a few rows around it).
  let drawn = await drawnNumbers(page);
  assert.equal(drawn[0], numero(COUNT));
  assert.ok(drawn.length > 5 && drawn.length <= 60, `${drawn.length} rows in the document`);
  assert.equal(await page.locator('table').getAttribute('aria-rowcount'), String(COUNT + 1));
  assert.equal(await totalShown(page), 'Total : 36 120,50 €');
  assert.deepEqual(await axeViolations(page, RULES), []);
  await screenshot(page, '60-long-invoice-list');

  // The search finds an invoice that is not drawn yet; the totals follow the listed rows.
  assert.ok(!drawn.includes(numero(7)));
  const search = page.getByPlaceholder('Rechercher...');
  await search.fill('terrasse');
  await page.waitForFunction(() => document.querySelectorAll('tbody tr[data-numero]').length === 1);
  assert.deepEqual(await drawnNumbers(page), [numero(7)]);
  assert.equal(await totalShown(page), 'Total : 240,50 €');
  let csv = await downloaded(page, () => page.getByRole('button', { name: 'Export CSV' }).click());
  assert.equal(csv.name, 'factures_export.csv');
  assert.equal(csv.lines.length, 2);
  assert.match(csv.lines[1], /^"F-0007";/);
  await search.fill('');
  await page.waitForFunction((n) => document.querySelector('tbody tr[data-numero]')?.dataset.numero === n, numero(COUNT));

  // Ascending sort, then the end of the list is reached by scrolling.
  await page.getByRole('button', { name: 'Numéro' }).click();
  await page.waitForFunction((n) => document.querySelector('tbody tr[data-numero]')?.dataset.numero === n, numero(1));
  await page.getByTestId('list-scroll').evaluate((box) => box.scrollTo(0, box.scrollHeight));
  await page.waitForFunction((n) => [...document.querySelectorAll('tbody tr[data-numero]')].some((row) => row.dataset.numero === n), numero(COUNT));
  drawn = await drawnNumbers(page);
  assert.ok(drawn.length <= 60, `${drawn.length} rows in the document after scrolling`);
  assert.ok(!drawn.includes(numero(1)));

  // Select-all ticks the whole list, drawn or not; the export takes them all.
  await page.getByRole('checkbox', { name: 'Tout selectionner' }).check();
  const exportAll = page.getByRole('button', { name: `Exporter (${COUNT})` });
  await exportAll.waitFor();
  // A filter afterwards keeps the ticks; the listed row reads as ticked.
  await search.fill('terrasse');
  await page.waitForFunction(() => document.querySelectorAll('tbody tr[data-numero]').length === 1);
  assert.equal(await page.getByRole('checkbox', { name: `Selectionner ${numero(7)}` }).isChecked(), true);
  assert.equal(await page.getByRole('checkbox', { name: 'Tout selectionner' }).isChecked(), true);
  csv = await downloaded(page, () => exportAll.click());
  assert.equal(csv.name, 'factures_selection_export.csv');
  assert.equal(csv.lines.length, COUNT + 1);
  // Unticking the listed row leaves the others ticked.
  await page.getByRole('checkbox', { name: 'Tout selectionner' }).uncheck();
  await page.getByRole('button', { name: `Exporter (${COUNT - 1})` }).waitFor();
  await page.context().close();
});
