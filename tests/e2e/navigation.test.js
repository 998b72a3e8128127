// Deep links, the operator's routes and the theme across reloads.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { screenshot, signInThroughForm, startBrowser, startServer, waitForTitle } from './harness.js';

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

const title = (page) => page.getByTestId('page-title');
const pathOf = (page) => new URL(page.url()).pathname;

test('reloading on /factures serves the interface again on the same page', async () => {
  const user = await srv.newUser('recharge');
  const page = await browser.newPage();
  await page.goto(srv.url + '/factures');
  await signInThroughForm(page, user.email, user.password);
  await title(page).waitFor();
  await waitForTitle(page, 'Factures');
  await page.reload();
  await title(page).waitFor();
  assert.equal(pathOf(page), '/factures');
  await waitForTitle(page, 'Factures');
  // The side bar marks the active entry.
  const active = page.getByTestId('sidebar').locator('a[aria-current="page"]');
  assert.equal(await active.textContent(), 'Factures');
  await screenshot(page, '05-reload-factures');
  await page.context().close();
});

test('an operator lands on /admin, loads no business data and cannot reach /devis', async () => {
  const user = await srv.newOperator('operateur');
  const { data: isAdmin } = await user.client.rpc('is_admin');
  assert.equal(isAdmin, true);

  const page = await browser.newPage();
  const businessReads = [];
  page.on('request', (r) => {
    const p = new URL(r.url()).pathname;
    if (/^\/rest\/v1\/(clients|devis|factures|chantiers|produits|achats|profils)\b/.test(p)) businessReads.push(p);
  });
  await page.goto(srv.url + '/');
  await signInThroughForm(page, user.email, user.password);
  await page.waitForURL('**/admin');
  await waitForTitle(page, 'Administration SAV');
  const sidebar = page.getByTestId('sidebar');
  assert.equal(await sidebar.getByText('Back-office Brelane').count(), 1);
  assert.equal(await sidebar.getByRole('link', { name: 'Devis' }).count(), 0, 'operators get no navigation');
  assert.equal(await sidebar.getByRole('link', { name: 'Admin' }).count(), 1);

  const entries = await page.evaluate(() => history.length);
  await page.goto(srv.url + '/devis');
  await page.waitForURL('**/admin');
  await waitForTitle(page, 'Administration SAV');
  // The redirect replaced the entry of /devis instead of adding one.
  assert.equal(await page.evaluate(() => history.length), entries + 1);
  assert.deepEqual(businessReads, []);
  await screenshot(page, '06-operator-admin');

  // A sign-out the server never receives says so in French and leaves the operator signed in, rights included.
  await page.route('**/auth/v1/logout**', (r) => r.abort('internetdisconnected'));
  const alerts = [];
  page.on('dialog', (d) => {
    alerts.push(d.message());
    void d.accept();
  });
  await sidebar.getByRole('button', { name: 'Deconnexion' }).click();
  for (let i = 0; i < 100 && alerts.length === 0; i++) await page.waitForTimeout(50);
  assert.match(alerts[0] ?? '', /^La déconnexion a échoué : .+ Vous êtes toujours connecté ; réessayez\.$/);
  assert.equal(await sidebar.getByRole('link', { name: 'Admin' }).count(), 1);
  assert.equal(await sidebar.getByText('Back-office Brelane').count(), 1);
  await waitForTitle(page, 'Administration SAV');
  await page.unroute('**/auth/v1/logout**');
  await sidebar.getByRole('button', { name: 'Deconnexion' }).click();
  await page.getByRole('button', { name: 'Se connecter', exact: true }).last().waitFor();
  await page.context().close();
});

test('a business user opening /admin lands on /dashboard', async () => {
  const user = await srv.newUser('gerant');
  const page = await browser.newPage();
  await page.goto(srv.url + '/admin');
  await signInThroughForm(page, user.email, user.password);
  await page.waitForURL('**/dashboard');
  await page.goto(srv.url + '/nulle-part');
  await page.waitForURL('**/dashboard');
  await waitForTitle(page, 'Tableau de bord');
  await screenshot(page, '12-business-user-sent-from-admin');
  await page.context().close();
});

test('the dark theme survives a reload', async () => {
  const user = await srv.newUser('sombre');
  const page = await browser.newPage();
  await page.goto(srv.url + '/');
  await signInThroughForm(page, user.email, user.password);
  await page.waitForURL('**/dashboard');
  const background = () => page.evaluate(() => getComputedStyle(document.body).backgroundColor);
  assert.equal(await background(), 'rgb(248, 250, 252)');

  await page.getByRole('button', { name: 'Mode sombre' }).click();
  assert.equal(await page.evaluate(() => document.documentElement.classList.contains('dark')), true);
  assert.equal(await page.evaluate(() => localStorage.getItem('theme')), 'dark');

  await page.reload();
  await title(page).waitFor();
  assert.equal(await page.evaluate(() => document.documentElement.classList.contains('dark')), true);
  assert.equal(await background(), 'rgb(15, 23, 42)');
  assert.equal(await page.getByRole('button', { name: 'Mode clair' }).count(), 1);
  await page.getByRole('heading', { level: 2, name: 'Tableau de bord' }).waitFor();
  await screenshot(page, '07-dark-theme-after-reload');
  await page.context().close();
});

test('the collapsed side bar shows its labels as tooltips and hides the help box; narrow screens get the bottom bar', async () => {
  const user = await srv.newUser('etroit');
  const page = await browser.newPage();
  await page.goto(srv.url + '/');
  await signInThroughForm(page, user.email, user.password);
  await waitForTitle(page, 'Tableau de bord');
  const sidebar = page.getByTestId('sidebar');
  assert.equal(await page.getByTestId('help-box').isVisible(), true);
  assert.equal(await sidebar.locator('a[title]').count(), 0);

  await sidebar.getByRole('button', { name: 'Reduire' }).click();
  // The width slides; it settles at 64 pixels.
  await page.waitForFunction(() => document.querySelector('[data-testid="sidebar"]')?.getBoundingClientRect().width === 64, null, {
    timeout: 3000,
  });
  assert.equal(await page.getByTestId('help-box').count(), 0);
  assert.equal(await sidebar.locator('a[title="Achats & TVA"]').count(), 1);
  assert.equal(await sidebar.getByText('Achats & TVA').count(), 0);
  assert.equal(await sidebar.locator('button[title="Agrandir"]').count(), 1);
  await screenshot(page, '10-sidebar-collapsed');

  await page.setViewportSize({ width: 390, height: 800 });
  assert.equal(await sidebar.isVisible(), false);
  const bottom = page.getByTestId('bottom-bar');
  assert.deepEqual(await bottom.locator('a').allTextContents(), ['Accueil', 'Clients', 'Devis', 'Factures', 'Réglages', 'Plus']);
  await bottom.getByText('Réglages').click();
  await waitForTitle(page, 'Parametres');
  await screenshot(page, '11-narrow-screen');
  await page.context().close();
});

test('a load refused by the backend shows the start-up error, and "Reessayer" reloads the interface', async () => {
  const user = await srv.newUser('refus');
  const page = await browser.newPage();
  await page.goto(srv.url + '/');
  await signInThroughForm(page, user.email, user.password);
  await waitForTitle(page, 'Tableau de bord');
  // A stored session whose token the server no longer accepts (its signature is wrong).
  const badToken = await page.evaluate(() => {
    const key = Object.keys(localStorage).find((k) => k.endsWith('-auth-token'));
    const session = JSON.parse(localStorage.getItem(key));
    const [header, payload] = session.access_token.split('.');
    session.access_token = `${header}.${payload}.c2lnbmF0dXJlLWZhdXNzZQ`;
    localStorage.setItem(key, JSON.stringify(session));
    return session.access_token;
  });
  await page.reload();
  await page.getByText('Erreur de demarrage').waitFor();
  // The screen carries the refusal of the first read that failed: the table's own, or the
  // data layer's for a user the server no longer recognises.
  const refusal = await fetch(srv.url + '/rest/v1/clients?select=*', {
    headers: { apikey: srv.anonKey, Authorization: `Bearer ${badToken}` },
  }).then((r) => r.json());
  assert.ok(refusal.message);
  const shown = await page.getByText('Erreur de demarrage').locator('xpath=following-sibling::p[1]').textContent();
  assert.ok([refusal.message, 'Non authentifié'].includes(shown), `shown: ${shown}`);
  assert.equal(await page.getByRole('button', { name: 'Reessayer' }).count(), 1);
  await screenshot(page, '14-startup-error');

  await page.evaluate(() => (window.__avantRechargement = true));
  await page.getByRole('button', { name: 'Reessayer' }).click();
  await page.waitForFunction(() => window.__avantRechargement === undefined);
  await page.context().close();
});
