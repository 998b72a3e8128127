// Account creation, sign-out and sign-in, and the checks of the sign-in form.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { randomAlnum, screenshot, signInThroughForm, startBrowser, startServer, waitForTitle } from './harness.js';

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

const title = (page) => page.getByTestId('page-title');

async function createAccount(page, email, password) {
  await page.goto(srv.url + '/');
  await page.getByRole('button', { name: 'Creer un compte', exact: true }).click();
  await page.getByLabel('Email').fill(email);
  await page.getByLabel('Mot de passe', { exact: true }).fill(password);
  await page.getByLabel('Confirmer le mot de passe').fill(password);
  await page.locator('input[name="consent"]').check();
  await page.getByRole('button', { name: 'Creer le compte', exact: true }).click();
}

test('a new account lands on the dashboard route', async () => {
  const page = await browser.newPage();
  const email = `nouveau-${randomAlnum(8).toLowerCase()}@example.com`;
  await createAccount(page, email, 'Secret-123');
  await page.waitForURL('**/dashboard');
  await waitForTitle(page, 'Tableau de bord');
  assert.equal(await page.getByTestId('sidebar').getByText('Votre societe').count(), 1);
  // One backend client for the page, published on the window.
  assert.equal(await page.evaluate(() => typeof window.__tolvaneSupabase?.auth?.signOut), 'function');
  // The account exists at the backend with that password.
  const { error } = await srv.client().auth.signInWithPassword({ email, password: 'Secret-123' });
  assert.equal(error, null);
  await screenshot(page, '01-new-account-dashboard');
  await page.context().close();
});

test('signing out shows the sign-in screen and signing in again returns to the dashboard', async () => {
  const user = await srv.newUser('retour');
  const page = await browser.newPage();
  await page.goto(srv.url + '/clients');
  await signInThroughForm(page, user.email, user.password);
  await page.waitForURL('**/clients');
  await waitForTitle(page, 'Clients');

  await page.getByRole('button', { name: 'Deconnexion' }).click();
  await page.getByRole('heading', { name: 'Connexion' }).waitFor();
  const stored = await page.evaluate(() => Object.keys(localStorage).filter((k) => k.includes('auth-token')));
  assert.deepEqual(stored, [], 'the stored session is gone');

  await signInThroughForm(page, user.email, user.password);
  await title(page).waitFor();
  await waitForTitle(page, 'Clients');
  await page.goto(srv.url + '/');
  await page.waitForURL('**/dashboard');
  await screenshot(page, '02-signed-in-again');
  await page.context().close();
});

test('a wrong password shows the backend message and keeps the form filled', async () => {
  const user = await srv.newUser('faux');
  const { error: expected } = await srv.client().auth.signInWithPassword({ email: user.email, password: 'Mauvais-999' });
  assert.ok(expected?.message, 'the backend refuses the password');

  const page = await browser.newPage();
  await page.goto(srv.url + '/');
  await signInThroughForm(page, user.email, 'Mauvais-999');
  const alert = page.getByRole('alert');
  await alert.waitFor();
  assert.equal(await alert.textContent(), expected.message);
  assert.equal(await page.getByLabel('Email').inputValue(), user.email);
  await screenshot(page, '03-wrong-password');
  await page.context().close();
});

test('a 5-character password is refused before any request, in both modes', async () => {
  const page = await browser.newPage();
  const authCalls = [];
  page.on('request', (r) => {
    if (new URL(r.url()).pathname.startsWith('/auth/v1/') && r.method() === 'POST') authCalls.push(r.url());
  });
  await page.goto(srv.url + '/');
  await signInThroughForm(page, 'court@example.com', 'abcde');
  assert.equal(await page.getByRole('alert').textContent(), 'Le mot de passe doit contenir au moins 6 caracteres.');

  await page.getByRole('button', { name: 'Creer un compte', exact: true }).click();
  assert.equal(await page.getByRole('alert').count(), 0, 'switching modes clears the message');
  await page.getByLabel('Email').fill('court@example.com');
  await page.getByLabel('Mot de passe', { exact: true }).fill('abcde');
  await page.getByLabel('Confirmer le mot de passe').fill('abcdf');
  await page.getByRole('button', { name: 'Creer le compte', exact: true }).click();
  // Mismatching passwords come before the missing consent.
  assert.equal(await page.getByRole('alert').textContent(), 'Les mots de passe ne correspondent pas.');
  await page.getByLabel('Confirmer le mot de passe').fill('abcde');
  await page.getByRole('button', { name: 'Creer le compte', exact: true }).click();
  assert.equal(
    await page.getByRole('alert').textContent(),
    'Vous devez accepter les CGU et la Politique de confidentialite pour creer un compte.',
  );
  await page.locator('input[name="consent"]').check();
  await page.getByRole('button', { name: 'Creer le compte', exact: true }).click();
  assert.equal(await page.getByRole('alert').textContent(), 'Le mot de passe doit contenir au moins 6 caracteres.');
  await screenshot(page, '04-short-password');
  assert.deepEqual(authCalls, []);
  await page.context().close();
});

test('a provider that the server does not offer answers its message on the sign-in screen', async () => {
  const page = await browser.newPage();
  await page.goto(srv.url + '/');
  await page.getByRole('button', { name: 'Continuer avec Google' }).click();
  const alert = page.getByRole('alert');
  await alert.waitFor();
  assert.equal(await alert.textContent(), "Le fournisseur de connexion « google » n'est pas configuré sur ce serveur.");
  assert.equal(new URL(page.url()).origin, srv.url, 'the browser stayed on the interface');

  // In account-creation mode the consent comes first.
  await page.getByRole('button', { name: 'Creer un compte', exact: true }).click();
  await page.getByRole('button', { name: 'Continuer avec Microsoft' }).click();
  assert.equal(
    await page.getByRole('alert').textContent(),
    'Vous devez accepter les CGU et la Politique de confidentialite pour creer un compte.',
  );
  await screenshot(page, '13-provider-consent');
  await page.context().close();
});
