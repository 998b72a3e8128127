// The operator console: an operator finds an account, opens its support
// sheet, returns an issued invoice to draft and sees the audit row at once;
// a business user is kept out of /admin and refused by the server.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { axeViolations, dayOffset, screenshot, signInThroughForm, startBrowser, startServer, waitForTitle, grantSeedNumber } from './harness.js';

const RULES = ['color-contrast', 'label', 'button-name', 'select-name', 'aria-input-field-name', 'aria-command-name'];

let srv;
let browser;
before(async () => {
  srv = await startServer({ outbox: true });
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

const invoice = (client_id, over) => ({
  client_id,
  titre: 'Carrelage',
  lignes: [{ id: 'l1', type: 'ligne', designation: 'Pose', quantite: 1, unite: 'u', prix_unitaire_ht: 100, taux_tva: 20 }],
  sous_total_ht: 100,
  total_tva: 20,
  total_ttc: 120,
  date_emission: dayOffset(-5),
  date_echeance: dayOffset(25),
  ...over,
});

test('an operator returns an issued invoice of an account to draft and sees the audit row at once', async () => {
  const operator = await srv.newOperator('sav');
  const artisan = await srv.newUser('artisan');
  const c = artisan.client;
  await insert(c, 'profils', { id: artisan.id, nom: 'Bati Ouest', siret: '73282932000074', ville: 'Nantes' });
  const client = await insert(c, 'clients', { nom: 'Martin', entreprise: 'Toits Martin', email: 'contact@toits-martin.fr', ville: 'Nantes' });
  const issued = await insert(c, 'factures', invoice(client.id, { numero: 'F-2026-0007', statut: 'emise', titre: 'Carrelage cuisine' }));
  await insert(c, 'factures', invoice(client.id, { numero: 'F-2026-0006', statut: 'payee', titre: 'Faience' }));
  // Another account the search must leave out.
  await srv.newUser('voisin');

  const page = await browser.newPage();
  await page.goto(srv.url + '/');
  await signInThroughForm(page, operator.email, operator.password);
  await page.waitForURL('**/admin');
  await waitForTitle(page, 'Administration SAV');
  await page.getByRole('heading', { name: 'Back-office admin' }).waitFor();

  // Finding the account by its company name.
  const accounts = page.getByRole('region', { name: 'Comptes clients' });
  await accounts.getByTestId('account-row').first().waitFor();
  assert.ok((await accounts.getByTestId('account-row').count()) >= 3);
  await accounts.getByPlaceholder('Rechercher email, entreprise, SIRET...').fill('bati OUEST');
  assert.equal(await accounts.getByTestId('account-row').count(), 1);
  await accounts.getByRole('button', { name: 'Ouvrir SAV' }).click();

  const sheet = page.getByRole('region', { name: 'Fiche SAV utilisateur' });
  await sheet.getByText('Bati Ouest | 73282932000074').waitFor();
  await sheet.getByText('Toits Martin | contact@toits-martin.fr').or(sheet.getByText('contact@toits-martin.fr | Nantes')).first().waitFor();

  // A paid invoice: credit note only, the way back stays shut.
  const rowOf = (numero) => sheet.locator('tr', { hasText: numero });
  await rowOf('F-2026-0006').getByRole('button', { name: 'Examiner' }).click();
  const advice = sheet.getByTestId('advice');
  await advice.getByText('F-2026-0006 - avoir_obligatoire').waitFor();
  assert.equal(await advice.getByRole('button', { name: 'Repasser en brouillon' }).isDisabled(), true);

  await rowOf('F-2026-0007').getByRole('button', { name: 'Examiner' }).click();
  assert.equal(await page.getByTestId('admin-success').textContent(), 'Facture F-2026-0007 selectionnee pour examen SAV.');
  await advice.getByText('F-2026-0007 - retour_brouillon').waitFor();
  await screenshot(page, 'operator-01-support-sheet');
  assert.deepEqual(await axeViolations(page, RULES), []);
  await advice.getByRole('button', { name: 'Repasser en brouillon' }).click();

  const dialog = page.getByRole('dialog');
  await dialog.getByText('Confirmer le retour en brouillon de F-2026-0007 ?').waitFor();
  await dialog.getByText('Cette correction passe par une RPC admin auditee. Elle doit rester exceptionnelle et justifiee.').waitFor();
  await dialog.getByRole('button', { name: 'Repasser en brouillon' }).dblclick();
  await dialog.waitFor({ state: 'detached' });
  assert.equal(
    await page.getByTestId('admin-success').textContent(),
    'Facture F-2026-0007 repassee en brouillon. Statut avant : emise.',
  );

  // The journal already holds the row, without a reload of the page.
  const journal = page.getByRole('list', { name: "Journal d'audit" });
  const row = journal.getByTestId('audit-row').filter({ hasText: 'admin_retour_brouillon' });
  assert.equal(await row.count(), 1, 'one audit row, whatever the double click');
  assert.match(await row.textContent(), new RegExp(`${operator.email} \\| factures \\| ${issued.id}`));
  assert.match(await row.textContent(), /numero: F-2026-0007 \| statut_avant: emise/);
  // The account's own history names it too, and the sheet shows the new status.
  await sheet.getByTestId('audit-row').filter({ hasText: 'admin_retour_brouillon' }).waitFor();
  await rowOf('F-2026-0007').getByText('brouillon', { exact: true }).waitFor();

  const { data } = await c.from('factures').select('statut, numero').eq('id', issued.id).single();
  assert.deepEqual(data, { statut: 'brouillon', numero: 'F-2026-0007' });

  await screenshot(page, 'operator-02-after-draft-light');
  assert.deepEqual(await axeViolations(page, RULES), []);
  await page.evaluate(() => localStorage.setItem('theme', 'dark'));
  await page.reload();
  await page.getByRole('heading', { name: 'Back-office admin' }).waitFor();
  assert.equal(await page.evaluate(() => document.documentElement.classList.contains('dark')), true);
  await page.getByRole('region', { name: 'Comptes clients' }).getByTestId('account-row').first().waitFor();
  await screenshot(page, 'operator-03-console-dark');
  assert.deepEqual(await axeViolations(page, RULES), []);
  await accounts.getByPlaceholder('Rechercher email, entreprise, SIRET...').fill('bati');
  await accounts.getByRole('button', { name: 'Ouvrir SAV' }).click();
  await sheet.getByText('Bati Ouest | 73282932000074').waitFor();
  await sheet.getByRole('button', { name: 'Recaler' }).scrollIntoViewIfNeeded();
  await screenshot(page, 'operator-04-sheet-dark');
  assert.deepEqual(await axeViolations(page, RULES), []);
  await page.context().close();
});

test('a business user opening /admin goes home, and the server refuses its forged operator calls', async () => {
  const user = await srv.newUser('gerant');
  const page = await browser.newPage();
  await page.goto(srv.url + '/admin');
  await signInThroughForm(page, user.email, user.password);
  await page.waitForURL('**/dashboard');
  await waitForTitle(page, 'Tableau de bord');
  // Calling the functions from the page itself, as a curious user could.
  const refused = await page.evaluate(async (id) => {
    const sb = window.__tolvaneSupabase;
    const answers = [
      await sb.rpc('admin_list_users'),
      await sb.rpc('admin_reset_compteur', { p_user_id: id, p_cle: 'factures', p_valeur: 1 }),
    ];
    return answers.map((a) => a.error?.code ?? 'accepted');
  }, user.id);
  assert.deepEqual(refused, ['42501', '42501']);
  await page.context().close();
});
