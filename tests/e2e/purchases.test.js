// Purchases and VAT: three purchases entered three ways, one with its supplier's invoice
// file, the month's VAT on receipts then on debits, result and cash, edit and delete;
// then 10,000 purchases drawn only where seen, and the page's looks in both themes.
import assert from 'node:assert/strict';
import fsp from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { axeViolations, screenshot, signInThroughForm, startBrowser, startServer, todayUtc, waitForTitle, grantSeedNumber } from './harness.js';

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


async function insert(client, table, row) {
  await grantSeedNumber(client, table, row);
  const { data, error } = await client.from(table).insert(row).select().single();
  if (error) throw new Error(`${table}: ${error.message}`);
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

const plain = (text) => (text ?? '').replace(/\s+/g, ' ').trim();
const TODAY = todayUtc();
const MONTH = TODAY.slice(0, 7);
const lastOfPreviousMonth = () => {
  const d = new Date(`${MONTH}-01T00:00:00Z`);
  d.setUTCDate(0);
  return d.toISOString().slice(0, 10);
};

async function signIn(page, user) {
  await page.goto(srv.url + '/');
  await signInThroughForm(page, user.email, user.password);
  await waitForTitle(page, 'Tableau de bord');
  await page.goto(srv.url + '/achats');
  await page.getByRole('heading', { name: 'Achats & TVA' }).waitFor();
}

test('purchases entered excluding VAT, from the invoice and reverse-charged; the month on receipts and on debits', async () => {
  const user = await srv.newUser('achats');
  const c = user.client;
  await insert(c, 'profils', { id: user.id, nom: 'Bati Ouest', regime_tva: 'reel_simplifie', option_tva_debits: false });
  const client = await insert(c, 'clients', { nom: 'Martin' });
  const totals = { lignes: [], sous_total_ht: 1000, total_tva: 200, total_ttc: 1200 };
  await insert(c, 'factures', { numero: 'F1', client_id: client.id, titre: 'Payée', statut: 'payee', ...totals, date_emission: TODAY, date_paiement: TODAY });
  await insert(c, 'factures', { numero: 'F2', client_id: client.id, titre: 'Émise', statut: 'emise', lignes: [], sous_total_ht: 250, total_tva: 50, total_ttc: 300, date_emission: TODAY });

  const page = await browser.newPage();
  await signIn(page, user);
  await page.getByText('Suivi des dépenses et estimation de TVA collectée / déductible · Réel simplifié').waitFor();
  const form = page.getByRole('form', { name: 'Nouvel achat' });

  // Excluding VAT at 5.5 %, with the supplier's invoice attached.
  const dir = await fsp.mkdtemp(path.join(os.tmpdir(), 'achats-'));
  const pdfPath = path.join(dir, 'Facture Point P é.pdf');
  const pdf = Buffer.from('%PDF-1.4\n%facture\n%%EOF\n');
  await fsp.writeFile(pdfPath, pdf);
  await form.getByLabel('Fournisseur *').fill('Point P');
  await form.getByLabel('Montant HT *').fill('100');
  await form.getByLabel('TVA', { exact: true }).selectOption('5.5');
  assert.equal(plain(await form.locator('output').nth(0).textContent()), '5,50 €');
  assert.equal(plain(await form.locator('output').nth(1).textContent()), '105,50 €');
  await page.locator('#achat-fichier').setInputFiles(pdfPath);
  await form.getByRole('button', { name: "Ajouter l'achat" }).click();
  const rows = page.getByTestId('achats-scroll').locator('tbody tr');
  await rows.filter({ hasText: 'Point P' }).getByLabel('Justificatif joint').waitFor();

  // From the invoice's own VAT: the amount excluding VAT follows.
  await form.getByLabel('Fournisseur *').fill('Resto du port');
  await form.getByLabel('Traitement TVA').selectOption('tva_reelle');
  await form.getByLabel('TTC payé *').fill('18,20');
  await form.getByLabel('TVA facture *').fill('18,2');
  await form.getByRole('button', { name: "Ajouter l'achat" }).click();
  await page.getByRole('alert').getByText('La TVA réelle doit être inférieure au TTC.').waitFor();
  await form.getByLabel('TVA facture *').fill('0,58');
  assert.equal(plain(await form.locator('output').nth(0).textContent()), '17,62 €');
  await form.getByRole('button', { name: "Ajouter l'achat" }).click();
  await rows.filter({ hasText: 'Resto du port' }).waitFor();

  // Reverse charge: the VAT counts on both sides, the amount paid stays.
  await form.getByLabel('Fournisseur *').fill('Sous-traitant BTP');
  await form.getByLabel('Traitement TVA').selectOption('autoliquidation');
  await form.getByLabel('Montant payé *').fill('1000');
  await form.getByRole('button', { name: "Ajouter l'achat" }).click();
  await rows.filter({ hasText: 'Sous-traitant BTP' }).waitFor();

  assert.deepEqual(
    (await rows.allInnerTexts()).map(plain).sort(),
    [
      `${TODAY} Point P Fournitures 5.5% 100,00 € 5,50 € 105,50 €`,
      `${TODAY} Resto du port Fournitures TVA réelle 17,62 € 0,58 € 18,20 €`,
      `${TODAY} Sous-traitant BTP Fournitures Autoliquidée 1 000,00 € 200,00 € 1 000,00 €`,
    ].map((r) => `${r} ModifierSupprimer`).sort(),
  );
  const figure = async (label) => plain(await page.locator(`[data-figure="${label}"]`).innerText());
  assert.equal(await figure('TVA collectée'), 'TVA collectée 400,00 € Factures encaissées · 200,00 € autoliquidée');
  assert.equal(await figure('TVA déductible'), 'TVA déductible 206,08 € 3 achat(s) saisi(s)');
  assert.equal(await figure('TVA nette à payer'), 'TVA nette à payer 193,92 € Collectée - déductible');
  assert.equal(await figure('Achats TTC'), 'Achats TTC 1 123,70 € 1 117,62 € HT');
  assert.equal(await figure('Résultat HT estimé'), 'Résultat HT estimé -117,62 € 1 000,00 € CA HT - 1 117,62 € achats HT');
  assert.equal(await figure('Taux de marge'), 'Taux de marge -12% Sur CA HT encaissé');
  await screenshot(page, '63-purchases');

  // The file is in the purchase's own folder, as sent.
  const { data: stored } = await c.from('achats').select('*');
  const pointP = stored.find((a) => a.fournisseur === 'Point P');
  assert.deepEqual([pointP.montant_ht, pointP.taux_tva, pointP.montant_tva, pointP.montant_ttc, pointP.tva_deductible], [100, 5.5, 5.5, 105.5, true]);
  const resto = stored.find((a) => a.fournisseur === 'Resto du port');
  assert.deepEqual([resto.montant_ht, resto.taux_tva, resto.montant_tva, resto.montant_ttc], [17.62, 20, 0.58, 18.2]);
  const { data: files } = await c.storage.from('justificatifs-achats').list(`${user.id}/${pointP.id}`);
  assert.deepEqual(files.map((f) => f.name), ['Facture_Point_P_e.pdf']);
  const { data: blob } = await c.storage.from('justificatifs-achats').download(`${user.id}/${pointP.id}/Facture_Point_P_e.pdf`);
  assert.deepEqual(Buffer.from(await blob.arrayBuffer()), pdf);

  // Editing reopens the way it was entered; deleting asks first.
  await rows.filter({ hasText: 'Sous-traitant BTP' }).getByRole('button', { name: 'Modifier' }).click();
  const edit = page.getByRole('form', { name: "Modifier l'achat" });
  assert.equal(await edit.getByLabel('Traitement TVA').inputValue(), 'autoliquidation');
  assert.equal(await edit.getByLabel('Montant payé *').inputValue(), '1000');
  await edit.getByRole('button', { name: 'Annuler' }).click();
  await rows.filter({ hasText: 'Point P' }).getByRole('button', { name: 'Modifier' }).click();
  await page.getByRole('button', { name: 'Facture_Point_P_e.pdf' }).waitFor();
  await page.getByRole('button', { name: 'Annuler' }).click();
  await rows.filter({ hasText: 'Resto du port' }).getByRole('button', { name: 'Supprimer' }).click();
  await page.getByRole('dialog').getByText("Supprimer l'achat Resto du port ?").waitFor();
  await page.getByRole('dialog').getByRole('button', { name: 'Supprimer' }).click();
  await until(async () => (await c.from('achats').select('id')).data.length === 2);
  await page.getByText('2 ligne(s)').waitFor();

  // Cash from a starting balance on the day before the month.
  await page.getByLabel('Trésorerie de départ').fill('-250,5');
  await page.getByLabel('Date de départ').fill(lastOfPreviousMonth());
  await page.getByRole('button', { name: 'Modifier', exact: true }).first().click();
  assert.equal(await page.getByLabel('Trésorerie de départ').inputValue(), '-250,5');
  assert.equal(await figure('Mouvements cumulés'), 'Mouvements cumulés 94,50 € 1 200,00 € entrées - 1 105,50 € sorties');
  assert.match(await figure('Trésorerie estimée'), /^Trésorerie estimée -156,00 €/);

  // On debits, the issued unpaid invoice counts too.
  const { error } = await c.from('profils').update({ option_tva_debits: true }).eq('id', user.id);
  assert.equal(error, null);
  await page.reload();
  await page.getByRole('heading', { name: 'Achats & TVA' }).waitFor();
  assert.equal(await figure('TVA collectée'), 'TVA collectée 450,00 € Factures émises · 200,00 € autoliquidée');
  assert.equal(await page.getByLabel('Trésorerie de départ').inputValue(), '-250,5');
  await page.context().close();
  await fsp.rm(dir, { recursive: true, force: true });
});

test('10,000 purchases: only the rows in view are drawn; no contrast or naming fault in either theme', async () => {
  const user = await srv.newUser('achats10k');
  const c = user.client;
  await insert(c, 'profils', { id: user.id, nom: 'Bati Ouest', franchise_tva: true });
  for (let start = 0; start < 10000; start += 2000) {
    const rows = Array.from({ length: 2000 }, (_, k) => {
      const i = start + k;
      const ht = 10 + (i % 90);
      return { fournisseur: `Fournisseur ${i}`, date_facture: i % 2 ? TODAY : `${MONTH}-01`, montant_ht: ht, taux_tva: 20, montant_tva: ht / 5, montant_ttc: ht * 1.2, tva_deductible: true, statut: 'comptabilise', categorie: 'Fournitures' };
    });
    const { error } = await c.from('achats').insert(rows);
    assert.equal(error, null);
  }
  for (const theme of ['light', 'dark']) {
    const page = await browser.newPage();
    await page.addInitScript((t) => localStorage.setItem('theme', t), theme);
    await signIn(page, user);
    await page.getByText('10000 ligne(s)').waitFor({ timeout: 20000 });
    await page.getByText('Votre profil est en franchise en base de TVA.', { exact: false }).waitFor();
    const figure = async (label) => plain(await page.locator(`[data-figure="${label}"]`).innerText());
    assert.equal(await figure('TVA déductible'), 'TVA déductible 0,00 € 10000 achat(s) saisi(s)');
    const drawn = await page.locator('[data-testid="achats-scroll"] tbody tr').count();
    assert.ok(drawn > 10 && drawn < 120, `${drawn} rows drawn`);
    // Newest first: the rows dated today, then those of the first of the month, reached by scrolling.
    const scroller = page.getByTestId('achats-scroll');
    assert.equal(plain(await scroller.locator('tbody tr td').first().textContent()), TODAY);
    await scroller.evaluate((el) => (el.scrollTop = el.scrollHeight));
    await page.waitForFunction((d) => [...document.querySelectorAll('[data-testid="achats-scroll"] tbody tr td:first-child')].at(-1)?.textContent === d, `${MONTH}-01`);
    assert.ok((await scroller.locator('tbody tr').count()) < 120);
    await screenshot(page, `64-purchases-${theme}`);
    assert.deepEqual(await axeViolations(page, RULES), []);
    await page.context().close();
  }
});
