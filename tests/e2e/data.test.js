// What the frame does with a user's records: overdue invoices at start, the
// alerts they raise, the company colour, and the search over the lists.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { dayOffset, screenshot, signInThroughForm, startBrowser, startServer, waitForTitle, grantSeedNumber } from './harness.js';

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

function invoice(clientId, numero, statut, dateEcheance) {
  return {
    client_id: clientId,
    numero,
    titre: `Travaux ${numero}`,
    lignes: [],
    sous_total_ht: 100,
    total_tva: 20,
    total_ttc: 120,
    statut,
    date_emission: dayOffset(-40),
    date_echeance: dateEcheance,
  };
}

test('overdue invoices become en_retard at start and raise the alert', async () => {
  const user = await srv.newUser('retard');
  const c = user.client;
  await insert(c, 'profils', { id: user.id, nom: 'Batiment Dupuis', couleur_principale: 'vert' });
  const client = await insert(c, 'clients', { nom: 'Leroy', entreprise: 'Leroy Renovation' });
  const dueYesterday = await insert(c, 'factures', invoice(client.id, 'FAC-0001', 'emise', dayOffset(-1)));
  const sentLongAgo = await insert(c, 'factures', invoice(client.id, 'FAC-0002', 'envoyee', dayOffset(-10)));
  const dueToday = await insert(c, 'factures', invoice(client.id, 'FAC-0003', 'emise', dayOffset(0)));
  const paid = await insert(c, 'factures', invoice(client.id, 'FAC-0004', 'payee', dayOffset(-30)));

  const page = await browser.newPage();
  await page.goto(srv.url + '/');
  await signInThroughForm(page, user.email, user.password);
  await waitForTitle(page, 'Tableau de bord');

  const { data: rows, error } = await c.from('factures').select('id, statut');
  assert.equal(error, null);
  const statut = Object.fromEntries(rows.map((r) => [r.id, r.statut]));
  assert.equal(statut[dueYesterday.id], 'en_retard');
  assert.equal(statut[sentLongAgo.id], 'en_retard');
  assert.equal(statut[dueToday.id], 'emise');
  assert.equal(statut[paid.id], 'payee');

  // The company's name and colour come from its profile.
  assert.equal(await page.getByTestId('sidebar').getByText('Batiment Dupuis').count(), 1);
  const primary = await page.evaluate(() => document.documentElement.style.getPropertyValue('--color-primary-500'));
  assert.equal(primary, '#16a34a');
  assert.equal(await page.evaluate(() => localStorage.getItem('couleur_principale')), 'vert');

  assert.equal(await page.getByTestId('alerts-badge').textContent(), '1');
  await page.getByRole('button', { name: 'Alertes et points a traiter' }).click();
  const alert = page.locator('[data-alert="factures-retard"]');
  assert.equal(await alert.locator('p').first().textContent(), '2 factures en retard');
  assert.equal(await alert.locator('p').nth(1).textContent(), 'A relancer ou marquer payee.');
  await screenshot(page, '08-overdue-alert');

  // A dismissal lasts until the page is reloaded.
  await alert.getByRole('button', { name: 'Ignorer cette alerte' }).click();
  assert.equal(await page.getByText('Aucune alerte active.').count(), 1);
  assert.equal(await page.getByTestId('alerts-badge').count(), 0);
  await page.reload();
  await waitForTitle(page, 'Tableau de bord');
  assert.equal(await page.getByTestId('alerts-badge').textContent(), '1');
  await page.context().close();
});

test('Ctrl+K finds a client by its company name typed in lower case, with its documents', async () => {
  const user = await srv.newUser('recherche');
  const c = user.client;
  const dupont = await insert(c, 'clients', { nom: 'Dupont', prenom: 'Paul', entreprise: 'DUPONT SARL', email: 'contact@dupont.fr' });
  await insert(c, 'clients', { nom: 'Martin', entreprise: 'Martin Couverture', ville: 'Lyon' });
  await insert(c, 'devis', {
    client_id: dupont.id,
    numero: 'DEV-0007',
    titre: 'Extension garage',
    lignes: [],
    sous_total_ht: 1500,
    total_tva: 300,
    total_ttc: 1800,
    statut: 'envoye',
    date_emission: dayOffset(-3),
    date_validite: dayOffset(27),
  });

  const page = await browser.newPage();
  await page.goto(srv.url + '/');
  await signInThroughForm(page, user.email, user.password);
  await waitForTitle(page, 'Tableau de bord');

  await page.keyboard.press('Control+k');
  const field = page.getByPlaceholder('Rechercher un client, devis, facture...');
  await field.waitFor();
  assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('placeholder')), 'Rechercher un client, devis, facture...');
  await field.pressSequentially('dupont');
  const dialog = page.getByRole('dialog', { name: 'Rechercher' });
  await dialog.getByText('DUPONT SARL').waitFor();
  assert.equal(await dialog.getByText('contact@dupont.fr').count(), 1);
  assert.equal(await dialog.getByText('DEV-0007').count(), 1);
  assert.equal(await dialog.getByText('Martin Couverture').count(), 0);
  const headings = await dialog.locator('p.uppercase').allTextContents();
  assert.deepEqual(headings, ['Clients', 'Devis']);
  await screenshot(page, '09-search-dupont');

  await field.press('Enter');
  await waitForTitle(page, 'Clients');
  assert.equal(await dialog.count(), 0);

  await page.keyboard.press('Control+k');
  await field.pressSequentially('zzz');
  assert.equal(await dialog.getByText('Aucun résultat pour "zzz"').count(), 1);
  await page.context().close();
});
