// A quote from the form to the list: sections and options, totals, draft then
// validation with its number, duplicate, the status guard and the CSV export.
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs/promises';
import { after, before, test } from 'node:test';
import { screenshot, signInThroughForm, startBrowser, startServer, todayUtc, waitForTitle, grantSeedNumber } from './harness.js';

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

const YY = String(new Date().getFullYear()).slice(-2);
const plain = (text) => (text ?? '').replace(/\s+/g, ' ').trim();

async function insert(client, table, row) {
  await grantSeedNumber(client, table, row);
  const { data, error } = await client.from(table).insert(row).select().single();
  if (error) throw new Error(`${table}: ${error.message}`);
  return data;
}

async function waitForQuote(client, match) {
  for (let i = 0; i < 100; i++) {
    const { data } = await client.from('devis').select('*');
    const found = (data ?? []).filter(match);
    if (found.length > 0) return found;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error('quote not found in the backend');
}

test('write, save, validate, duplicate, guard and export quotes', async () => {
  const user = await srv.newUser('devis');
  const c = user.client;
  await insert(c, 'profils', {
    id: user.id, nom: 'Bati Ouest', siret: '73282932000074', adresse: '1 quai de la Fosse', code_postal: '44000', ville: 'Nantes',
  });
  await insert(c, 'clients', {
    nom: 'Martin', entreprise: 'Toits Martin', email: 'contact@toits-martin.fr', adresse: '3 rue Kervegan', code_postal: '44000', ville: 'Nantes',
  });

  const page = await browser.newPage({ acceptDownloads: true });
  const messages = [];
  page.on('dialog', (d) => {
    messages.push(d.message());
    void d.accept();
  });
  await page.goto(srv.url + '/');
  await signInThroughForm(page, user.email, user.password);
  await waitForTitle(page, 'Tableau de bord');
  await page.goto(srv.url + '/devis');
  await waitForTitle(page, 'Devis');
  await page.getByText('Aucun devis', { exact: true }).waitFor();

  // The form: client, object, a section with a discounted line, an optional sub-section.
  await page.getByRole('button', { name: 'Nouveau devis' }).click();
  const form = page.getByRole('dialog');
  await form.getByLabel('Client *').selectOption({ label: 'Toits Martin' });
  await form.getByLabel('Objet *').fill('Reprise de toiture');
  const rows = form.locator('tr[data-ligne-id]');
  await form.getByRole('button', { name: 'Section', exact: true }).click();
  await rows.nth(0).getByPlaceholder('Titre de section').fill('Couverture');
  await form.getByRole('button', { name: 'Ligne prestation', exact: true }).click();
  await rows.nth(1).getByLabel('Description de la prestation').click();
  await page.keyboard.type('Remplacement des ardoises');
  await rows.nth(1).getByLabel('Quantite').fill('3');
  await rows.nth(1).getByLabel('Prix unitaire HT').fill('100');
  await rows.nth(1).getByLabel('Remise', { exact: true }).fill('10');
  await form.getByRole('button', { name: 'Sous-section', exact: true }).click();
  await rows.nth(2).getByPlaceholder('Sous-section').fill('Zinguerie');
  await rows.nth(2).getByRole('button', { name: 'Actions de ligne' }).click();
  await page.getByRole('menuitem', { name: 'Rendre optionnelle' }).click();
  await form.getByRole('button', { name: 'Ligne prestation', exact: true }).click();
  await rows.nth(3).getByLabel('Description de la prestation').click();
  await page.keyboard.type('Gouttieres');
  await rows.nth(3).getByLabel('Quantite').fill('1');
  await rows.nth(3).getByLabel('Prix unitaire HT').fill('50');

  const totalRow = (label) => form.getByText(label, { exact: true }).locator('..');
  assert.match(plain(await totalRow('Sous-total HT hors options').textContent()), /270,00 €/);
  assert.match(plain(await totalRow('Options HT').textContent()), /50,00 €/);
  assert.match(plain(await totalRow('Total TTC').textContent()), /324,00 €/);
  await screenshot(page, '20-quote-form');

  await form.getByRole('button', { name: 'Brouillon', exact: true }).click();
  const [draft] = await waitForQuote(c, (d) => d.titre === 'Reprise de toiture');
  assert.equal(draft.statut, 'brouillon');
  assert.match(draft.numero, /^BROUILLON-/);
  assert.equal(draft.total_ttc, 324);
  assert.equal(draft.lignes.length, 4);

  // Validation from the edit form gives the definitive number.
  const table = page.locator('table');
  const draftRow = table.locator('tbody tr', { hasText: 'Reprise de toiture' });
  await draftRow.hover();
  await draftRow.getByRole('button', { name: 'Modifier', exact: true }).click();
  await page.getByRole('dialog').getByRole('button', { name: 'Valider la création' }).click();
  await waitForQuote(c, (d) => d.id === draft.id && d.numero === `D${YY}1`);
  const validRow = table.locator('tbody tr', { hasText: `D${YY}1` });
  await validRow.waitFor();

  // The detail view of the validated quote.
  await validRow.getByText('Reprise de toiture').click();
  const detail = page.getByRole('dialog');
  // The option flag sits on the sub-section: its line counts as included by its own flag.
  await detail.getByText('2 incluses · 0 option', { exact: true }).waitFor();
  await screenshot(page, '22-quote-detail');
  await detail.getByRole('button', { name: 'Fermer' }).click();

  // Duplicate: a new draft copy.
  await validRow.hover();
  await validRow.getByRole('button', { name: 'Dupliquer ce devis' }).click();
  const [copy] = await waitForQuote(c, (d) => d.titre === 'Copie - Reprise de toiture');
  assert.equal(copy.statut, 'brouillon');
  await table.locator('tbody tr', { hasText: 'Copie - Reprise de toiture' }).waitFor();
  await page.getByRole('heading', { name: '2 devis', exact: true }).waitFor();

  // Accepted, then refused back to draft.
  await validRow.getByLabel('Statut du devis').selectOption('accepte');
  await waitForQuote(c, (d) => d.id === draft.id && d.statut === 'accepte');
  await validRow.getByLabel('Statut du devis').selectOption('brouillon');
  await waitUntil(() => messages.length > 0);
  assert.equal(
    messages.at(-1),
    'Impossible de repasser un devis validé en brouillon. Vous pouvez le modifier, ou changer son statut en créé, envoyé, accepté, refusé, expiré ou annulé.',
  );
  const [still] = await waitForQuote(c, (d) => d.id === draft.id);
  assert.equal(still.statut, 'accepte');
  assert.equal(await validRow.getByLabel('Statut du devis').inputValue(), 'accepte');

  // Export of the two ticked rows.
  for (const row of await table.locator('tbody tr').all()) await row.getByRole('checkbox').check();
  const [download] = await Promise.all([page.waitForEvent('download'), page.getByRole('button', { name: 'Exporter (2)' }).click()]);
  assert.equal(download.suggestedFilename(), 'devis_selection_export.csv');
  const text = await fs.readFile(await download.path(), 'utf8');
  assert.equal(text.charCodeAt(0), 0xfeff);
  const lines = text.slice(1).split('\n');
  assert.equal(lines[0], '"Numero";"Date emission";"Date validite";"Client";"Objet";"HT";"TTC";"Statut"');
  assert.equal(lines.length, 3);
  assert.ok(lines.some((l) => l.startsWith(`"D${YY}1";`) && l.endsWith('"Toits Martin";"Reprise de toiture";"270.00";"324.00";"Accepté"')));
  assert.ok(lines.some((l) => l.includes('"Copie - Reprise de toiture";"270.00";"324.00";"Brouillon"')));
  await screenshot(page, '21-quotes-page');
  await page.context().close();
});

async function waitUntil(check, timeout = 5000) {
  const end = Date.now() + timeout;
  while (!check()) {
    if (Date.now() > end) throw new Error('condition not met in time');
    await new Promise((r) => setTimeout(r, 50));
  }
}

test('a quote saved as a template fills a new quote', async () => {
  const user = await srv.newUser('modele');
  await insert(user.client, 'profils', { id: user.id, nom: 'Bati Ouest', siret: '73282932000074' });
  const page = await browser.newPage();
  page.on('dialog', (d) => void (d.type() === 'prompt' ? d.accept('Toiture type') : d.accept()));
  await page.goto(srv.url + '/');
  await signInThroughForm(page, user.email, user.password);
  await waitForTitle(page, 'Tableau de bord');
  await page.goto(srv.url + '/devis');
  await waitForTitle(page, 'Devis');

  await page.getByRole('button', { name: 'Nouveau devis' }).click();
  let form = page.getByRole('dialog');
  await form.getByLabel('Objet *').fill('Toiture');
  await form.getByRole('button', { name: 'Ligne prestation', exact: true }).click();
  await form.locator('tr[data-ligne-id]').nth(0).getByLabel('Description de la prestation').click();
  await page.keyboard.type('Pose de liteaux');
  await form.getByRole('button', { name: 'Enregistrer comme modele' }).click();
  const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('brelane_devis_templates') ?? '[]'));
  assert.equal(stored.length, 1);
  assert.equal(stored[0].nom, 'Toiture type');
  await form.getByRole('button', { name: 'Annuler', exact: true }).click();

  // A new quote starts empty, then takes the template's lines.
  await page.getByRole('button', { name: 'Nouveau devis' }).click();
  form = page.getByRole('dialog');
  const rows = form.locator('tr[data-ligne-id]');
  assert.equal(await rows.count(), 0);
  await form.getByLabel('Modele').selectOption({ label: 'Toiture type' });
  await rows.first().waitFor();
  assert.match(plain(await rows.first().textContent()) + plain(await rows.first().innerHTML()), /Pose de liteaux/);
  await screenshot(page, '23-quote-template');
  await page.context().close();
});

test('the client form asks before a duplicate, and shows a lost connection in French where it can be read', async () => {
  const user = await srv.newUser('doublon');
  await insert(user.client, 'clients', { nom: 'Martin', entreprise: 'Toits Martin', siret: '732 829 320 00074', code_postal: '44000', ville: 'Nantes' });
  const page = await browser.newPage({ viewport: { width: 1280, height: 600 } });
  const asked = [];
  page.on('dialog', (d) => {
    asked.push(d.message());
    void d.dismiss();
  });
  const posted = [];
  page.on('request', (r) => r.method() === 'POST' && new URL(r.url()).pathname === '/rest/v1/clients' && posted.push(r.url()));
  await page.goto(srv.url + '/');
  await signInThroughForm(page, user.email, user.password);
  await waitForTitle(page, 'Tableau de bord');
  await page.goto(srv.url + '/devis');
  await waitForTitle(page, 'Devis');
  await page.getByRole('button', { name: 'Nouveau devis' }).click();
  await page.getByRole('button', { name: 'Créer ici' }).click();
  const dialog = page.getByRole('dialog').filter({ hasText: 'Creer un client pour ce devis' }).last();
  await dialog.getByRole('button', { name: 'Societe' }).click();
  const create = dialog.getByRole('button', { name: 'Creer le client' });

  // Same name and postcode (accents and case aside), then the same SIRET under another name: asked, refused, nothing sent.
  const cases = [
    { raison: 'TOITS  MARTÍN', siret: '', expect: /^Un client semblable existe déjà : Toits Martin \(44000 Nantes\), même nom et même code postal\. Créer quand même un nouveau client \?$/ },
    { raison: 'Couvreurs Réunis', siret: '73282932000074', expect: /même SIRET\./ },
  ];
  await dialog.getByLabel('Code postal').first().fill('44000');
  for (const c of cases) {
    await dialog.getByLabel('Raison sociale *').fill(c.raison);
    await dialog.getByLabel('SIRET').fill(c.siret);
    const before = asked.length;
    await create.click();
    for (let i = 0; i < 100 && asked.length === before; i++) await page.waitForTimeout(20);
    assert.match(asked[before] ?? '', c.expect);
  }
  assert.deepEqual(posted, []);

  // A client unlike any other is sent at once; without a connection the message says so, in view.
  await dialog.getByLabel('SIRET').fill('');
  await page.route('**/rest/v1/clients**', (r) => (r.request().method() === 'POST' ? r.abort('internetdisconnected') : r.continue()));
  await create.click();
  const alert = dialog.getByRole('alert');
  await alert.waitFor();
  assert.equal(plain(await alert.textContent()), "Erreur enregistrement client : Serveur injoignable : vérifiez votre connexion. Rien n'a été perdu, réessayez.");
  const inView = await alert.evaluate((el) => {
    const box = el.getBoundingClientRect();
    let scroller = el.parentElement;
    while (scroller && getComputedStyle(scroller).overflowY !== 'auto') scroller = scroller.parentElement;
    const frame = scroller.getBoundingClientRect();
    return box.top >= frame.top && box.bottom <= frame.bottom && box.bottom <= window.innerHeight;
  });
  assert.equal(inView, true, 'the message is hidden below the visible part of the dialog');
  await screenshot(page, '24-client-form-offline');
  assert.equal(asked.length, 2);

  await page.unroute('**/rest/v1/clients**');
  await create.click();
  await dialog.waitFor({ state: 'detached' });
  const { data } = await user.client.from('clients').select('entreprise').order('entreprise');
  assert.deepEqual(data.map((c) => c.entreprise), ['Couvreurs Réunis', 'Toits Martin']);
  await page.context().close();
});

test('a quantity edited far down a 300-line quote, scrolled to, is saved with totals exact to the cent', async () => {
  const user = await srv.newUser('long');
  const c = user.client;
  await insert(c, 'profils', { id: user.id, nom: 'Bati Ouest', siret: '73282932000074' });
  const client = await insert(c, 'clients', { nom: 'Martin', entreprise: 'Toits Martin', adresse: '3 rue Kervegan', code_postal: '44000', ville: 'Nantes' });
  // Prices in whole cents; one line in five at 10 %.
  const lignes = Array.from({ length: 300 }, (_, i) => {
    const cents = 1236 + 17 * i;
    const quantite = 1 + (i % 3);
    const taux_tva = i % 5 === 0 ? 10 : 20;
    const ht = quantite * cents;
    return {
      id: crypto.randomUUID(),
      type: 'ligne',
      description: `Poste ${i + 1}`,
      quantite,
      unite: 'u',
      prix_unitaire_ht: cents / 100,
      taux_tva,
      total_ht: ht / 100,
      total_ttc: Math.floor((ht * (100 + taux_tva) + 50) / 100) / 100,
    };
  });
  const quote = await insert(c, 'devis', {
    client_id: client.id, numero: 'BROUILLON-LONG', titre: 'Grand chantier', statut: 'brouillon', lignes,
    sous_total_ht: 0, total_tva: 0, total_ttc: 0, date_emission: todayUtc(), date_validite: todayUtc(),
  });

  const page = await browser.newPage();
  await page.goto(srv.url + '/');
  await signInThroughForm(page, user.email, user.password);
  await waitForTitle(page, 'Tableau de bord');
  await page.goto(srv.url + '/devis');
  await waitForTitle(page, 'Devis');
  const listRow = page.locator('table tbody tr', { hasText: 'Grand chantier' });
  await listRow.hover();
  await listRow.getByRole('button', { name: 'Modifier', exact: true }).click();
  const form = page.getByRole('dialog');
  const rows = form.locator('tr[data-ligne-id]');
  await rows.first().waitFor();
  assert.ok((await rows.count()) < 100, 'a long quote draws the rows in view, not all of them');

  // Line 250 is drawn once the form is scrolled down to it.
  const target = form.locator(`tr[data-ligne-id="${lignes[249].id}"]`);
  await rows.first().hover();
  for (let i = 0; i < 300 && (await target.count()) === 0; i++) await page.mouse.wheel(0, 500);
  await target.getByLabel('Quantite').fill('7,5');
  // 7.5 × 54.69 = 410.175, a half cent rounded away from zero.
  assert.equal(plain(await target.locator('td').nth(6).textContent()), '410,18 €');

  const cents = lignes.map((l, i) => (i === 249 ? 41018 : Math.round(l.total_ht * 100)));
  const base = (rate) => cents.reduce((s, x, i) => s + (lignes[i].taux_tva === rate ? x : 0), 0);
  const vat = (rate) => Math.floor((base(rate) * rate + 50) / 100);
  const ht = base(10) + base(20);
  const ttc = ht + vat(10) + vat(20);
  const euros = (x) => new Intl.NumberFormat('fr-FR', { style: 'currency', currency: 'EUR' }).format(x / 100);
  const totalRow = (label) => form.getByText(label, { exact: true }).locator('..');
  assert.equal(plain(await totalRow('Total TTC').textContent()), plain(`Total TTC${euros(ttc)}`));

  await form.getByRole('button', { name: 'Brouillon', exact: true }).click();
  await form.waitFor({ state: 'detached' });
  const [saved] = await waitForQuote(c, (d) => d.id === quote.id && d.total_ttc !== 0);
  assert.equal(saved.lignes.length, 300);
  assert.deepEqual([saved.lignes[249].quantite, saved.lignes[249].total_ht], [7.5, 410.18]);
  assert.deepEqual([saved.sous_total_ht, saved.total_tva, saved.total_ttc], [ht / 100, (vat(10) + vat(20)) / 100, ttc / 100]);
  const kept = (list) => list.filter((_, i) => i !== 249).map((l) => [l.id, l.quantite, l.prix_unitaire_ht, l.total_ht]);
  assert.deepEqual(kept(saved.lignes), kept(lignes));
  await page.context().close();
});
