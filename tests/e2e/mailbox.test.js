// Accounts that confirm their address, and a forgotten password, through
// the links the server writes to its outbox.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { randomAlnum, screenshot, startBrowser, startServer, waitForLink, waitForTitle } from './harness.js';

let srv;
let browser;
before(async () => {
  srv = await startServer({ outbox: true, confirm: true });
  browser = await startBrowser();
});
after(async () => {
  await browser?.close();
  await srv?.stop();
});

test('a new account waits for its address, then the mailed link signs it in', async () => {
  const page = await browser.newPage();
  const email = `confirme-${randomAlnum(8).toLowerCase()}@example.com`;
  await page.goto(srv.url + '/');
  await page.getByRole('button', { name: 'Creer un compte', exact: true }).click();
  await page.getByLabel('Email').fill(email);
  await page.getByLabel('Mot de passe', { exact: true }).fill('Secret-123');
  await page.getByLabel('Confirmer le mot de passe').fill('Secret-123');
  await page.locator('input[name="consent"]').check();
  await page.getByRole('button', { name: 'Creer le compte', exact: true }).click();
  await page.getByRole('heading', { name: 'Vérifiez votre boîte mail' }).waitFor();
  assert.equal(await page.getByText(email, { exact: false }).count(), 1);
  await screenshot(page, '40-check-mailbox');

  // Asking again sends a second link; the first one no longer works.
  await page.getByRole('button', { name: "Renvoyer l'e-mail" }).click();
  await page.getByRole('status').getByText('Un nouveau lien de confirmation').waitFor();
  const link = await waitForLink(srv.outbox, email, 2);

  await page.goto(link);
  await waitForTitle(page, 'Tableau de bord');
  assert.equal(new URL(page.url()).hash, '', 'the tokens are gone from the address bar');
  await page.context().close();
});

test('a forgotten password: the link leads to a new password, then to the application', async () => {
  const client = srv.client();
  const email = `oubli-${randomAlnum(8).toLowerCase()}@example.com`;
  assert.equal((await client.auth.signUp({ email, password: 'Ancien-123' })).error, null);
  await fetch(await waitForLink(srv.outbox, email), { redirect: 'manual' });

  const page = await browser.newPage();
  await page.goto(srv.url + '/');
  await page.getByRole('button', { name: 'Mot de passe oublié ?' }).click();
  await page.getByLabel('Email').fill(email);
  await page.getByRole('button', { name: 'Envoyer le lien' }).click();
  await page.getByRole('status').getByText('Si un compte existe pour cette adresse').waitFor();
  await screenshot(page, '41-reset-link-sent');

  await page.goto(await waitForLink(srv.outbox, email, 2));
  await page.getByRole('heading', { name: 'Choisir un nouveau mot de passe' }).waitFor();
  await page.getByLabel('Nouveau mot de passe').fill('Nouveau-456');
  await page.getByLabel('Confirmer le mot de passe').fill('Nouveau-789');
  await page.getByRole('button', { name: 'Enregistrer le mot de passe' }).click();
  await page.getByRole('alert').getByText('ne correspondent pas').waitFor();
  await page.getByLabel('Confirmer le mot de passe').fill('Nouveau-456');
  await screenshot(page, '42-new-password');
  await page.getByRole('button', { name: 'Enregistrer le mot de passe' }).click();
  await waitForTitle(page, 'Tableau de bord');
  await page.context().close();

  assert.equal((await srv.client().auth.signInWithPassword({ email, password: 'Ancien-123' })).error?.code, 'invalid_credentials');
  assert.equal((await srv.client().auth.signInWithPassword({ email, password: 'Nouveau-456' })).error, null);
});
