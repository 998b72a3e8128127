// The item library from an empty start: an item by hand, a CSV import with its
// preview, categories and search, edit and delete, a template, the item picked
// into a quote line, 5000 items drawn only where seen, and the page's looks.
import assert from 'node:assert/strict';
import fsp from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { axeViolations, screenshot, signInThroughForm, startBrowser, startServer, waitForTitle } from './harness.js';

const RULES = ['color-contrast', 'label', 'button-name', 'link-name', 'select-name', 'input-button-name', 'image-alt', 'aria-input-field-name', 'aria-toggle-field-name', 'aria-command-name'];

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


async function items(client) {
  const { data, error } = await client.from('produits').select('*').order('nom');
  if (error) throw new Error(error.message);
  return data;
}

async function until(check) {
  for (let i = 0; i < 100; i++) {
    const value = await check();
    if (value) return value;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error('condition never met');
}

const CSV = '\uFEFFRéf.;Libellé;Description;Catégorie;Unité;Prix HT;TVA\r\n'
  + 'MO-001;Pose de placo;"Pose, bandes\r\net ""joints""";Main d\'œuvre;h;45,50;0,1\r\n'
  + '\r\n'
  + 'MAT-010;Plaque BA13;;Matériaux;m²;8,5;20 %\r\n'
  + ';Rail R48;;Matériaux;ml;3;\r\n';

test('items by hand and from a CSV file, found, changed, removed and picked into a quote', async () => {
  const user = await srv.newUser('biblio');
  const c = user.client;
  const { error } = await c.from('profils').insert({ id: user.id, nom: 'Bati Ouest', taux_tva_defaut: 10 });
  assert.equal(error, null);

  const page = await browser.newPage();
  await page.goto(srv.url + '/');
  await signInThroughForm(page, user.email, user.password);
  await waitForTitle(page, 'Tableau de bord');
  await page.evaluate(() =>
    localStorage.setItem('brelane_devis_templates', JSON.stringify([
      { id: 't1', nom: 'Salle de bains', titre: 'Rénovation SDB', notes: '', lignes: [{ id: 'l1' }, { id: 'l2' }], acomptes: [{ id: 'a1' }], created_at: '2026-02-03T10:00:00Z' },
      { id: 't2', nom: 'Cuisine', titre: '', notes: 'meubles', lignes: [], acomptes: [], created_at: '2026-02-04T10:00:00Z' },
    ])),
  );
  await page.goto(srv.url + '/bibliotheque');
  await page.getByText('Bibliothèque vide').waitFor();
  await page.getByText('0 prestations et 2 documents préfaits').waitFor();

  // By hand: the profile's rate by default, the price with VAT shown as typed.
  await page.getByRole('button', { name: 'Créer ma première prestation' }).click();
  const form = page.getByRole('dialog');
  await form.getByLabel('Libellé *').fill('  Enduit de lissage ');
  await form.getByLabel('Catégorie').selectOption({ label: 'Autre (personnalisée)' });
  await form.getByLabel('Nom de la catégorie').fill('Peinture');
  await form.getByLabel('Unité').selectOption('m²');
  await form.getByLabel('Prix HT (€)').fill('12.5');
  assert.equal(await form.getByLabel('Taux TVA').inputValue(), '10');
  await form.getByText('13,75 € / m²').waitFor();
  await form.getByRole('button', { name: 'Créer' }).click();
  await page.locator('tbody tr', { hasText: 'Enduit de lissage' }).waitFor();
  assert.deepEqual((await items(c)).map((p) => [p.nom, p.categorie, p.unite, p.prix_ht, p.taux_tva]), [['Enduit de lissage', 'Peinture', 'm²', 12.5, 10]]);

  // The CSV import: preview with its counts and red row, then the import.
  const dir = await fsp.mkdtemp(path.join(os.tmpdir(), 'biblio-'));
  const file = path.join(dir, 'tarifs.csv');
  await fsp.writeFile(file, CSV);
  await page.getByRole('button', { name: 'Importer CSV' }).click();
  const dialog = page.getByRole('dialog').filter({ hasText: 'Importer depuis CSV' });
  await dialog.getByTestId('csv-input').setInputFiles(file);
  await dialog.getByText('tarifs.csv — 4 lignes détectées').waitFor();
  await dialog.getByText('3 à importer').waitFor();
  await dialog.getByText('1 ignorée').waitFor();
  assert.equal(await dialog.locator('tbody tr.bg-red-50').count(), 1);
  await screenshot(page, '60-library-import-preview');
  await dialog.getByRole('button', { name: 'Importer 3 prestations' }).click();
  await dialog.getByText('3 prestations ajoutées à la bibliothèque.').waitFor();
  await dialog.getByRole('button', { name: 'Fermer', exact: true }).last().click();
  const stored = await items(c);
  assert.deepEqual(
    stored.map((p) => [p.reference ?? null, p.nom, p.description ?? null, p.categorie ?? null, p.unite, p.prix_ht, p.taux_tva]),
    [
      [null, 'Enduit de lissage', null, 'Peinture', 'm²', 12.5, 10],
      ['MAT-010', 'Plaque BA13', null, 'Matériaux', 'm²', 8.5, 20],
      ['MO-001', 'Pose de placo', 'Pose, bandes\net "joints"', "Main d'œuvre", 'h', 45.5, 10],
      [null, 'Rail R48', null, 'Matériaux', 'ml', 3, 10],
    ],
  );

  // Category buttons in code-point order, the filter and the search.
  await page.getByText('4 prestations et 2 documents préfaits').waitFor();
  const buttons = await page.getByRole('group', { name: 'Filtrer par catégorie' }).getByRole('button').allTextContents();
  assert.deepEqual(buttons, ['Toutes (4)', "Main d'œuvre (1)", 'Matériaux (2)', 'Peinture (1)']);
  await page.getByRole('button', { name: 'Matériaux (2)' }).click();
  assert.deepEqual(await page.locator('tbody tr td:nth-child(2)').allTextContents(), ['Plaque BA13', 'Rail R48']);
  await page.getByRole('button', { name: 'Toutes (4)' }).click();
  await page.getByPlaceholder('Rechercher...').fill('JOINTS');
  assert.deepEqual(await page.locator('tbody tr td:nth-child(2)').allTextContents(), ['Pose de placo']);
  await page.getByPlaceholder('Rechercher...').fill('');

  // Detail, then edit from it.
  await page.locator('tbody tr', { hasText: 'Plaque BA13' }).click();
  const detail = page.getByRole('dialog').filter({ hasText: 'Prestation bibliotheque' });
  await detail.getByText('10,20 €').waitFor();
  await detail.getByRole('button', { name: 'Modifier' }).click();
  await page.getByRole('dialog').filter({ hasText: 'Modifier la prestation' }).getByLabel('Prix HT (€)').fill('9');
  await page.getByRole('dialog').filter({ hasText: 'Modifier la prestation' }).getByLabel('Référence').fill('');
  await page.getByRole('button', { name: 'Enregistrer' }).click();
  await detail.getByText('10,80 €').waitFor();
  await until(async () => (await items(c)).find((p) => p.nom === 'Plaque BA13' && p.prix_ht === 9 && p.reference == null));
  await detail.getByRole('button', { name: 'Fermer' }).click();

  // Delete from the row's own button.
  await page.locator('tbody tr', { hasText: 'Rail R48' }).hover();
  await page.getByRole('button', { name: 'Supprimer Rail R48' }).click();
  const confirm = page.getByRole('dialog').filter({ hasText: 'Supprimer la prestation' });
  await confirm.getByText('Supprimer "Rail R48" de la bibliotheque ?').waitFor();
  await confirm.getByRole('button', { name: 'Supprimer' }).click();
  await until(async () => (await items(c)).length === 3);
  await page.getByText('3 prestations et 2 documents préfaits').waitFor();

  // Templates: listed, searched, deleted.
  await page.getByRole('tab', { name: 'Documents préfaits' }).click();
  assert.deepEqual(await page.locator('tbody tr td:first-child').allTextContents(), ['Salle de bains', 'Cuisine']);
  await page.locator('tbody tr', { hasText: 'Salle de bains' }).getByText('03/02/2026').waitFor();
  await page.getByRole('button', { name: 'Supprimer Cuisine' }).click();
  await page.getByRole('dialog').filter({ hasText: 'Supprimer le document prefait' }).getByRole('button', { name: 'Supprimer' }).click();
  await page.getByText('3 prestations et 1 document préfait').waitFor();
  assert.deepEqual((JSON.parse(await page.evaluate(() => localStorage.getItem('brelane_devis_templates')))).map((t) => t.nom), ['Salle de bains']);

  // The library in a quote: one click, one priced line.
  await page.goto(srv.url + '/devis');
  await waitForTitle(page, 'Devis');
  await page.getByRole('button', { name: 'Nouveau devis' }).click();
  const quote = page.getByRole('dialog');
  await quote.getByRole('button', { name: 'Bibliothèque', exact: true }).click();
  await quote.getByRole('button', { name: /Pose de placo/ }).click();
  const line = quote.locator('tr[data-ligne-id]').first();
  assert.match(await line.getByLabel('Description de la prestation').textContent(), /Pose de placo - Pose, bandes/);
  assert.equal(await line.getByLabel('Prix unitaire HT').inputValue(), '45,5');
  await page.context().close();
  await fsp.rm(dir, { recursive: true, force: true });
});

test('5000 items: only the rows in view are drawn; no contrast or naming fault in either theme', async () => {
  const user = await srv.newUser('biblio5000');
  const c = user.client;
  const cats = ['Main d\'œuvre', 'Matériaux', 'Fournitures', 'Location matériel', null];
  for (let start = 0; start < 5000; start += 1000) {
    const rows = Array.from({ length: 1000 }, (_, k) => {
      const i = start + k;
      return { nom: `Article ${String(i).padStart(4, '0')}`, reference: `R-${i}`, categorie: cats[i % 5], unite: 'u', prix_ht: i / 4, taux_tva: 20, description: i % 7 === 0 ? 'Description assez longue pour être raccourcie dans la liste des prestations' : null };
    });
    const { error } = await c.from('produits').insert(rows);
    assert.equal(error, null);
  }
  for (const theme of ['light', 'dark']) {
    const page = await browser.newPage();
    await page.addInitScript((t) => localStorage.setItem('theme', t), theme);
    await page.goto(srv.url + '/');
    await signInThroughForm(page, user.email, user.password);
    await waitForTitle(page, 'Tableau de bord');
    await page.goto(srv.url + '/bibliotheque');
    await page.getByText('5000 prestations et 0 documents préfaits').waitFor({ timeout: 20000 });
    const drawn = await page.locator('[data-testid="produits-scroll"] tbody tr').count();
    assert.ok(drawn > 10 && drawn < 120, `${drawn} rows drawn`);
    await page.locator('tbody tr').nth(3).hover();
    await screenshot(page, `61-library-${theme}`);
    assert.deepEqual(await axeViolations(page, RULES), []);
    if (theme === 'light') {
      // The last item (loose, under "Sans catégorie") is reached by scrolling.
      await page.getByTestId('produits-scroll').evaluate((el) => (el.scrollTop = el.scrollHeight));
      await page.locator('tbody tr', { hasText: 'Article 4999' }).waitFor();
      await page.getByRole('button', { name: 'Importer CSV' }).click();
      await screenshot(page, '62-library-import');
      assert.deepEqual(await axeViolations(page, RULES), []);
    }
    await page.context().close();
  }
});
