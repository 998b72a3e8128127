// What the pages look like to a reader: accessibility rules (contrast, names of fields,
// buttons and links) in both themes, list tables that fit a 1280-pixel screen, and the
// French way of writing dates, quantities and amounts.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { axeViolations, dayOffset, screenshot, signInThroughForm, startBrowser, startServer, todayUtc, waitForTitle, grantSeedNumber } from './harness.js';

const RULES = ['color-contrast', 'label', 'button-name', 'link-name', 'select-name', 'input-button-name', 'image-alt', 'aria-input-field-name', 'aria-toggle-field-name', 'aria-command-name'];

let srv;
let browser;
let user;
before(async () => {
  srv = await startServer();
  browser = await startBrowser();
  user = await srv.newUser('regard');
  const c = user.client;
  const insert = async (table, row) => {
    await grantSeedNumber(c, table, row);
    const { data, error } = await c.from(table).insert(row).select().single();
    if (error) throw new Error(`${table}: ${error.message}`);
    return data;
  };
  await insert('profils', { id: user.id, nom: 'Bati Ouest', forme_juridique: 'SARL', rcs_ville: 'Nantes', siret: '73282932000074', adresse: '1 quai de la Fosse', code_postal: '44000', ville: 'Nantes' });
  const client = await insert('clients', {
    nom: 'Martin', entreprise: 'Toitures et Charpentes Martin Frères', siret: '55210055400013', email: 'contact@toits-martin.fr', adresse: '3 rue Kervegan', code_postal: '44000', ville: 'Nantes',
  });
  const ligne = { id: 'l1', type: 'ligne', description: 'Pose de carrelage grand format', quantite: 42.5, unite: 'm²', prix_unitaire_ht: 48.13, taux_tva: 20, total_ht: 2045.53, total_ttc: 2454.64 };
  const totals = { lignes: [ligne], sous_total_ht: 2045.53, total_tva: 409.11, total_ttc: 2454.64 };
  await insert('devis', { numero: 'D260101', client_id: client.id, titre: 'Rénovation complète de la salle de bains', statut: 'envoye', ...totals, date_emission: dayOffset(-3), date_validite: dayOffset(27) });
  await insert('factures', { numero: 'F260101', client_id: client.id, titre: 'Carrelage du séjour', statut: 'emise', ...totals, date_emission: dayOffset(-3), date_echeance: dayOffset(27) });
  const cancelled = await insert('factures', { numero: 'F260102', client_id: client.id, titre: 'Faïence', statut: 'emise', ...totals, date_emission: dayOffset(-2), date_echeance: dayOffset(28) });
  await insert('factures', { numero: 'BROUILLON-E2E-CCCCC', client_id: client.id, titre: 'Terrasse', statut: 'brouillon', ...totals, date_emission: todayUtc(), date_echeance: '2026-12-15' });
  const credit = cancelled.lignes.map((l) => ({ ...l, prix_unitaire_ht: -l.prix_unitaire_ht, total_ht: -l.total_ht, total_ttc: -l.total_ttc }));
  await grantSeedNumber(c, 'factures', { numero: 'AV260001', avoir_de: cancelled.id });
  const { error } = await c.rpc('creer_avoir_facture', { p_facture_id: cancelled.id, p_numero: 'AV260001', p_lignes: credit, p_emetteur_snapshot: null });
  if (error) throw new Error(`credit note: ${error.message}`);
});
after(async () => {
  await browser?.close();
  await srv?.stop();
});


const PAGES = [
  ['/dashboard', 'Tableau de bord'],
  ['/devis', 'Devis'],
  ['/factures', 'Factures'],
  ['/avoirs', 'Avoirs'],
  ['/parametres', 'Parametres'],
];

for (const theme of ['light', 'dark']) {
  test(`no contrast or naming fault on the built pages, ${theme} theme; list tables fit 1280 pixels`, async () => {
    const page = await browser.newPage();
    await page.addInitScript((t) => localStorage.setItem('theme', t), theme);
    await page.goto(srv.url + '/');
    await signInThroughForm(page, user.email, user.password);
    await waitForTitle(page, 'Tableau de bord');
    const found = [];
    for (const [path, title] of PAGES) {
      await page.goto(srv.url + path);
      await waitForTitle(page, title);
      if (path !== '/dashboard' && path !== '/parametres') await page.locator('tbody tr').first().waitFor();
      await screenshot(page, `50-${theme}${path.replace('/', '-')}`);
      for (const v of await axeViolations(page, RULES)) found.push(`${path}: ${v}`);
      if (path === '/devis' || path === '/factures' || path === '/avoirs') {
        const overflow = await page.evaluate(() => {
          const table = document.querySelector('table');
          let box = table.parentElement;
          while (box && box.scrollWidth <= box.clientWidth && box !== document.body) box = box.parentElement;
          return box && box !== document.body ? box.scrollWidth - box.clientWidth : 0;
        });
        if (overflow > 0) found.push(`${path}: the table needs ${overflow} px of sideways scrolling`);
      }
    }
    assert.deepEqual(found, []);
    await page.context().close();
  });
}

test('dates, quantities and amounts are written the French way; the retention rate is a short field', async () => {
  const page = await browser.newPage();
  await page.goto(srv.url + '/');
  await signInThroughForm(page, user.email, user.password);
  await waitForTitle(page, 'Tableau de bord');

  // The quote's detail: a quantity with a decimal comma.
  await page.goto(srv.url + '/devis');
  await waitForTitle(page, 'Devis');
  await page.locator('tbody tr', { hasText: 'D260101' }).getByText('Rénovation complète de la salle de bains').click();
  const detail = page.getByRole('dialog');
  await detail.getByText('42,5 m² · TVA 20 %').waitFor();
  assert.equal(await detail.getByText('42.5', { exact: false }).count(), 0);
  await page.keyboard.press('Escape');
  await page.goto(srv.url + '/factures');
  await waitForTitle(page, 'Factures');

  // The e-mail text: the amount with its euro sign, in French.
  await page.locator('tbody tr', { hasText: 'F260101' }).getByRole('button', { name: 'Envoyer par email' }).click();
  const mail = page.getByRole('dialog', { name: 'Envoi par email' });
  assert.match(await mail.getByPlaceholder('Corps du message…').inputValue(), /d'un montant de 2\u202f454,64\u00a0€ TTC\./);
  await mail.getByRole('button', { name: 'Fermer' }).click();

  // The invoice form: summary dates as 15/12/2026, and "%" beside a short rate field.
  await page.locator('tbody tr', { hasText: 'Terrasse' }).getByRole('button', { name: 'Modifier' }).click();
  const form = page.getByRole('dialog');
  const summary = form.getByText('Synthese facture').locator('..');
  await summary.getByText('Echeance').waitFor();
  const dates = await summary.locator('.font-semibold').allTextContents();
  assert.ok(dates.includes('15/12/2026'), `summary: ${JSON.stringify(dates)}`);
  assert.deepEqual(dates.filter((t) => /\d{4}-\d{2}-\d{2}/.test(t)), []);
  const rate = await form.getByLabel('Taux de retenue').boundingBox();
  const percent = await form.getByLabel('Taux de retenue').locator('xpath=following-sibling::span[1]').boundingBox();
  assert.ok(rate.width < 120, `the rate field is ${rate.width} px wide`);
  assert.ok(percent.y >= rate.y && percent.y + percent.height <= rate.y + rate.height, '"%" sits beside the field');
  await screenshot(page, '51-invoice-form-french-formats');
  await page.context().close();
});
