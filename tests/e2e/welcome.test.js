// Around the pages: the welcome assistant of a new account, the release notes,
// the error screen and its local log, the diagnostic page, and the interface
// opening offline from the browser's cache.
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { uiDir, axeViolations, screenshot, signInThroughForm, startBrowser, startServer, waitForTitle, grantSeedNumber } from './harness.js';

const RULES = ['color-contrast', 'label', 'button-name', 'link-name', 'image-alt', 'aria-command-name', 'aria-dialog-name'];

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

async function signedIn(user, { theme = 'light', notices = false, path = '/', ...options } = {}) {
  const page = await browser.newPage({ notices, ...options });
  await page.addInitScript((t) => localStorage.setItem('theme', t), theme);
  await page.goto(srv.url + path);
  await signInThroughForm(page, user.email, user.password);
  return page;
}

/** Waits until the offline worker of the page is activated. */
const workerActivated = (page) =>
  page.evaluate(async () => {
    const worker = (await navigator.serviceWorker.ready).active;
    if (worker && worker.state !== 'activated')
      await new Promise((resolve) => worker.addEventListener('statechange', () => worker.state === 'activated' && resolve()));
  });

const errorLog = (page) => page.evaluate(() => JSON.parse(localStorage.getItem('brelane_error_log') ?? '[]'));

test('a new account without a profile walks the assistant; its company, colour and first client are saved', async () => {
  const user = await srv.newUser('bienvenue');
  const { data: before } = await user.client.from('profils').select('*').eq('id', user.id).maybeSingle();
  assert.equal(before, null, 'a new account has no profile row');

  const page = await signedIn(user, { notices: true });
  const dialog = page.getByRole('dialog', { name: 'Bienvenue sur BRELANE' });
  await dialog.getByText('Etape 1 sur 4').waitFor();
  await waitForTitle(page, 'Tableau de bord');

  await dialog.getByRole('button', { name: 'Continuer' }).click();
  await dialog.getByRole('alert').getByText('Le nom de la societe est requis.').waitFor();
  await dialog.getByLabel('Nom de la societe *').fill('Bati Ouest');
  await dialog.getByLabel('SIRET *').fill('1234567890001');
  await dialog.getByRole('button', { name: 'Continuer' }).click();
  await dialog.getByText('Le SIRET doit comporter exactement 14 chiffres.').waitFor();
  await dialog.getByLabel('SIRET *').fill('73282932000074');
  await dialog.getByLabel('Adresse *').fill('1 quai de la Fosse');
  await dialog.getByLabel('Code postal *').fill('44000');
  await dialog.getByLabel('Ville *').fill('Nantes');
  await screenshot(page, '90-welcome-step1-light');
  assert.deepEqual(await axeViolations(page, RULES), []);
  await dialog.getByRole('button', { name: 'Continuer' }).click();

  await dialog.getByText('Etape 2 sur 4').waitFor();
  await dialog.getByRole('button', { name: 'Couleur #16a34a' }).click();
  await dialog.getByText('#16a34a', { exact: true }).waitFor();
  await dialog.getByRole('button', { name: 'Continuer' }).click();

  await dialog.getByText('Etape 3 sur 4').waitFor();
  await dialog.getByRole('button', { name: 'Ajouter le client' }).click();
  await dialog.getByText('Le nom du client est requis.').waitFor();
  await dialog.getByLabel('Nom du client ou de la societe *').fill('Dupont Construction');
  await dialog.getByLabel('Email').fill('contact@dupont.fr');
  await dialog.getByRole('button', { name: 'Ajouter le client' }).click();

  await dialog.getByText('BRELANE est pret !').waitFor();
  await dialog.getByRole('button', { name: 'Creer un devis' }).click();
  await waitForTitle(page, 'Devis');
  assert.equal(await dialog.count(), 0);
  assert.equal(await page.evaluate(() => localStorage.getItem('brelane_onboarding_done')), '1');

  const { data: profil } = await user.client.from('profils').select('*').eq('id', user.id).single();
  assert.equal(profil.nom, 'Bati Ouest');
  assert.equal(profil.siret, '73282932000074');
  assert.equal(profil.ville, 'Nantes');
  assert.equal(profil.couleur_principale, 'custom:#16a34a');
  assert.equal(profil.conditions_paiement_defaut, 'Paiement a 30 jours');
  const { data: clients } = await user.client.from('clients').select('nom,email');
  assert.deepEqual(clients, [{ nom: 'Dupont Construction', email: 'contact@dupont.fr' }]);
  // The interface took the colour at once.
  assert.equal(await page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('--color-primary-500').trim()), '#16a34a');

  // Once the assistant is closed, the release notes of this version come, once.
  const notes = page.getByRole('dialog', { name: 'Mise a jour BRELANE 0.1.17' });
  await notes.getByText('Mises a jour Android').waitFor();
  await notes.getByRole('button', { name: "J'ai compris" }).click();
  assert.equal(await page.evaluate(() => localStorage.getItem('brelane_release_notes_seen')), '0.1.17');
  await page.reload();
  await waitForTitle(page, 'Devis');
  await page.waitForTimeout(300);
  assert.equal(await page.getByRole('dialog').count(), 0, 'neither dialog comes back');
  await page.context().close();
});

test('the assistant in the dark theme; its cross on step 2 marks it done and keeps step 1 saved', async () => {
  const user = await srv.newUser('sombre');
  // A profile row whose name is still empty is due as well.
  await insert(user.client, 'profils', { id: user.id, nom: '' });
  const page = await signedIn(user, { notices: true, theme: 'dark' });
  const dialog = page.getByRole('dialog', { name: 'Bienvenue sur BRELANE' });
  await dialog.getByLabel('Nom de la societe *').fill('Façades Martin');
  await dialog.getByLabel('SIRET *').fill('12345678900012');
  await dialog.getByLabel('Adresse *').fill('2 rue Haute');
  await dialog.getByLabel('Code postal *').fill('35000');
  await dialog.getByLabel('Ville *').fill('Rennes');
  await screenshot(page, '90-welcome-step1-dark');
  assert.deepEqual(await axeViolations(page, RULES), []);
  await dialog.getByRole('button', { name: 'Continuer' }).click();
  await dialog.getByText('Etape 2 sur 4').waitFor();
  await screenshot(page, '91-welcome-step2-dark');
  assert.deepEqual(await axeViolations(page, RULES), []);
  await dialog.getByRole('button', { name: 'Passer' }).click();
  assert.equal(await dialog.count(), 0);
  assert.equal(await page.evaluate(() => localStorage.getItem('brelane_onboarding_done')), '1');
  // The side bar shows the company saved on step 1.
  await page.getByTestId('sidebar').getByText('Façades Martin').waitFor();
  const { data: profil } = await user.client.from('profils').select('nom,siret').eq('id', user.id).single();
  assert.deepEqual(profil, { nom: 'Façades Martin', siret: '12345678900012' });
  await page.context().close();
});

test('a company whose name is filled never sees the assistant', async () => {
  const user = await srv.newUser('connu');
  await insert(user.client, 'profils', { id: user.id, nom: 'Bati Ouest' });
  const page = await signedIn(user, { notices: true });
  await page.getByRole('dialog', { name: 'Mise a jour BRELANE 0.1.17' }).waitFor();
  assert.equal(await page.getByRole('dialog', { name: 'Bienvenue sur BRELANE' }).count(), 0);
  await page.context().close();
});

test('a malformed address keeps the frame; a page that fails shows the error screen and lands in the log', async () => {
  const user = await srv.newUser('erreur');
  await insert(user.client, 'profils', { id: user.id, nom: 'Bati Ouest' });
  // Without the offline worker, whose own requests the test could not cut.
  const page = await signedIn(user, { path: '/legal/100%', serviceWorkers: 'block' });
  await waitForTitle(page, 'Documents legaux');
  await page.getByText('Document introuvable.').waitFor();
  assert.equal(await page.getByTestId('sidebar').count(), 1);

  // The code of the statistics page cannot be fetched (a new release, a cut connection): its page fails.
  await page.route(/\/assets\/StatistiquesPage-[^/]+\.js$/, (r) => r.abort('internetdisconnected'));
  await page.getByTestId('sidebar').getByRole('link', { name: 'Statistiques' }).click();
  const screen = page.getByRole('alert').filter({ hasText: 'BRELANE a rencontre une erreur' });
  await screen.waitFor();
  await screen.getByText("Rechargez l'application. Si le probleme revient, transmettez le diagnostic au support.").waitFor();
  assert.match(await page.getByTestId('error-message').textContent(), /StatistiquesPage|dynamically imported module|Failed to fetch/i);
  // The frame around it still works.
  await waitForTitle(page, 'Statistiques');
  await screenshot(page, '92-error-screen-light');
  await page.evaluate(() => document.documentElement.classList.add('dark'));
  await screenshot(page, '92-error-screen-dark');
  assert.deepEqual(await axeViolations(page, RULES), []);
  await page.evaluate(() => document.documentElement.classList.remove('dark'));

  let log = await errorLog(page);
  assert.equal(log.length, 1);
  assert.equal(log[0].type, 'page.error');
  assert.equal(log[0].app, 'BRELANE');
  assert.equal(log[0].version, '0.1.17');
  assert.match(log[0].url, /\/statistiques$/);
  assert.ok(log[0].componentStack, 'the components in which it happened');

  // Copying with the clipboard refused shows the diagnostic in a prompt.
  const prompts = [];
  page.on('dialog', (d) => {
    prompts.push({ message: d.message(), value: d.defaultValue() });
    void d.dismiss();
  });
  await page.evaluate(() => {
    Object.defineProperty(navigator, 'clipboard', { value: { writeText: () => Promise.reject(new Error('refuse')) }, configurable: true });
  });
  await screen.getByRole('button', { name: 'Copier le diagnostic' }).click();
  for (let i = 0; i < 50 && prompts.length === 0; i++) await page.waitForTimeout(50);
  assert.equal(prompts[0]?.message, 'Diagnostic a transmettre au support');
  assert.equal(JSON.parse(prompts[0].value).type, 'page.error');

  // Another page works again; an unhandled rejection and an uncaught error go to the log too.
  await page.getByTestId('sidebar').getByRole('link', { name: 'Clients' }).click();
  await waitForTitle(page, 'Clients');
  assert.equal(await screen.count(), 0);
  await page.evaluate(() => {
    void Promise.reject(new Error('promesse rejetee'));
    setTimeout(() => {
      throw new Error('erreur non rattrapee');
    }, 0);
  });
  for (let i = 0; i < 50 && log.length < 3; i++) {
    await page.waitForTimeout(50);
    log = await errorLog(page);
  }
  assert.deepEqual(
    log.map((e) => [e.type, e.type === 'page.error' ? '' : e.message]).sort(),
    [
      ['page.error', ''],
      ['unhandledrejection', 'promesse rejetee'],
      ['window.error', 'erreur non rattrapee'],
    ],
  );
  assert.ok(log.every((e) => e.type === 'page.error' || /erreur non rattrapee|promesse rejetee/.test(e.stack ?? '')), 'errors carry their stack');
  await page.context().close();
});

test('the diagnostic page runs its checks on a seeded account, reloads, and hands the log over', async () => {
  const user = await srv.newUser('diagnostic');
  const c = user.client;
  await insert(c, 'profils', { id: user.id, nom: 'Bati Ouest', siret: '73282932000074' });
  const client = await insert(c, 'clients', { nom: 'Dupont' });
  const devis = await insert(c, 'devis', { numero: 'D261', client_id: client.id, titre: 'Toiture', lignes: [], statut: 'accepte', date_emission: '2026-01-05', date_validite: '2026-02-05' });
  const facture = await insert(c, 'factures', {
    numero: 'F-2026-0007',
    client_id: client.id,
    devis_id: devis.id,
    titre: 'Toiture - solde',
    lignes: [],
    total_ttc: 1200,
    statut: 'emise',
    date_emission: '2026-02-01',
    date_echeance: '2099-03-01',
  });
  await insert(c, 'chantiers', { nom: 'Chantier Dupont', client_id: client.id, statut: 'en_cours' });

  const page = await browser.newPage({ permissions: ['clipboard-read', 'clipboard-write'] });
  await page.addInitScript(() => {
    if (localStorage.getItem('brelane_error_log') === null)
      localStorage.setItem(
        'brelane_error_log',
        JSON.stringify([{ app: 'BRELANE', version: '0.1.17', date: new Date().toISOString(), type: 'window.error', message: 'panne', stack: null, componentStack: null, url: '/', userAgent: 'x' }]),
      );
  });
  await page.goto(srv.url + '/maintenance');
  await signInThroughForm(page, user.email, user.password);
  await waitForTitle(page, 'Diagnostic');
  const list = page.getByTestId('diagnostic-list');
  await list.getByText('Donnees coherentes').waitFor();
  assert.equal(await list.locator('li').count(), 1);
  assert.equal(await page.getByTestId('counter-Etat donnees').textContent(), 'OK');
  assert.equal(await page.getByTestId('counter-Points a verifier').textContent(), '0');
  assert.equal(await page.getByTestId('counter-Documents').textContent(), '2');
  const analysed = page.getByTestId('invoice-under-analysis');
  assert.match(await analysed.textContent(), /F-2026-0007.*Toiture - solde.*1\s200,00\s€.*emise/);
  await screenshot(page, '93-maintenance-light');
  assert.deepEqual(await axeViolations(page, RULES), []);

  // The log, copied for support, then cleared.
  await page.getByRole('button', { name: 'Copier', exact: true }).click();
  await page.getByRole('button', { name: 'Copie', exact: true }).waitFor();
  const copied = await page.evaluate(() => navigator.clipboard.readText());
  assert.equal(JSON.parse(copied).message, 'panne');
  await page.getByRole('button', { name: 'Effacer' }).click();
  await page.getByText("Diagnostics d'erreur locaux effaces.").waitFor();
  await page.getByText('Aucune erreur locale recente enregistree.').waitFor();
  assert.equal(await page.evaluate(() => localStorage.getItem('brelane_error_log')), null);

  // Paid on another device: the reload reads it and the invoice is no longer a candidate.
  const { error } = await c.from('factures').update({ statut: 'payee', date_paiement: '2026-02-10' }).eq('id', facture.id);
  assert.equal(error, null);
  await page.getByRole('button', { name: 'Recharger les donnees Supabase' }).click();
  await page.getByText('Donnees rechargees depuis Supabase.').waitFor();
  await list.getByText('Derniere facture verrouillee').waitFor();
  await page.getByText('Aucune facture ne peut etre repassee en brouillon.').waitFor();
  assert.equal(await list.locator('li').count(), 1);
  await page.evaluate(() => document.documentElement.classList.add('dark'));
  await screenshot(page, '93-maintenance-dark');
  assert.deepEqual(await axeViolations(page, RULES), []);
  await page.context().close();
});

test('after one visit the interface opens without the server and says its data needs it', async () => {
  const own = await startServer();
  let stopped = false;
  try {
    const user = await own.newUser('horsligne');
    await insert(user.client, 'profils', { id: user.id, nom: 'Bati Ouest' });
    const page = await browser.newPage();
    await page.goto(own.url + '/');
    await signInThroughForm(page, user.email, user.password);
    await waitForTitle(page, 'Tableau de bord');
    // The worker took control of the page and stored the shell.
    await workerActivated(page);
    await page.reload();
    await waitForTitle(page, 'Tableau de bord');
    assert.ok(await page.evaluate(() => navigator.serviceWorker.controller != null));
    const cached = await page.evaluate(async () => {
      const out = [];
      for (const name of await caches.keys()) for (const r of await (await caches.open(name)).keys()) out.push(`${name} ${new URL(r.url).pathname}`);
      return out;
    });
    assert.ok(cached.some((l) => / \/index\.html$/.test(l)), cached.join('\n'));
    assert.ok(cached.some((l) => / \/assets\/index-[^/]+\.js$/.test(l)), 'the main script is cached');
    assert.deepEqual(cached.filter((l) => / \/(auth|rest|storage|functions)\//.test(l)), [], 'no answer of the backend is cached');
    assert.ok(cached.every((l) => /^brelane-pwa-v13-[0-9a-f]{12}-static /.test(l)), cached[0]);

    await own.stop();
    stopped = true;
    await page.reload();
    await page.getByRole('heading', { name: 'Erreur de demarrage' }).waitFor({ timeout: 15000 });
    await page.getByText("Serveur injoignable : l'application est ouverte, mais vos donnees sont sur le serveur et ne peuvent pas etre lues sans lui.").waitFor();
    await screenshot(page, '94-offline-light');
    await page.evaluate(() => document.documentElement.classList.add('dark'));
    await screenshot(page, '94-offline-dark');

    // An address of the interface never visited is still the cached page.
    await page.goto(own.url + '/clients');
    await page.getByRole('heading', { name: 'Erreur de demarrage' }).waitFor({ timeout: 15000 });
    await page.context().close();
  } finally {
    if (!stopped) await own.stop();
  }
});

test('a new build replaces the worker, and its activation drops the cache of the former build', async () => {
  // A copy of the built interface that the test can turn into a "next build".
  const copy = await fs.mkdtemp(path.join(os.tmpdir(), 'brelane-ui-'));
  await fs.cp(uiDir(), copy, { recursive: true });
  const given = process.env.TOLVANE_UI_DIR;
  process.env.TOLVANE_UI_DIR = copy;
  const own = await startServer().finally(() => {
    if (given === undefined) delete process.env.TOLVANE_UI_DIR;
    else process.env.TOLVANE_UI_DIR = given;
  });
  const cacheNames = (page) => page.evaluate(async () => (await caches.keys()).sort());
  try {
    const page = await browser.newPage();
    await page.goto(own.url + '/');
    await workerActivated(page);
    const [first] = await cacheNames(page);
    assert.match(first, /^brelane-pwa-v13-[0-9a-f]{12}-static$/);

    const file = path.join(copy, 'sw.js');
    const tag = first.slice('brelane-pwa-v13-'.length, -'-static'.length);
    await fs.writeFile(file, (await fs.readFile(file, 'utf8')).replaceAll(tag, 'a1b2c3d4e5f6'));
    await page.reload();
    let names = [];
    for (let i = 0; i < 75 && names.join() !== 'brelane-pwa-v13-a1b2c3d4e5f6-static'; i++) {
      await page.waitForTimeout(200);
      names = await cacheNames(page);
    }
    assert.deepEqual(await cacheNames(page), ['brelane-pwa-v13-a1b2c3d4e5f6-static']);
    await page.context().close();
  } finally {
    await own.stop();
    await fs.rm(copy, { recursive: true, force: true });
  }
});
