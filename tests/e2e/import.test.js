// The import assistant from an empty account: a CSV of clients with a
// multi-line address, its columns mapped, checked and imported, the clients
// listed at once; the same file again is flagged as already present.
import assert from 'node:assert/strict';
import fsp from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { pathToFileURL } from 'node:url';
import { axeViolations, screenshot, signInThroughForm, startBrowser, startServer, waitForTitle } from './harness.js';

const RULES = ['color-contrast', 'label', 'button-name', 'link-name', 'select-name', 'input-button-name', 'image-alt', 'aria-input-field-name', 'aria-toggle-field-name', 'aria-command-name', 'aria-progressbar-name'];

const CSV =
  '\uFEFFNom;Prénom;Adresse;CP;Ville;E-mail\r\n' +
  'Durand;Léa;"Bâtiment B\r\n12 rue des Lilas";44000;Nantes;lea@exemple.fr\r\n' +
  'Martin;Paul;3 quai Ouest;35000;Rennes;\r\n' +
  ';Sans;nom;13001;Marseille;\r\n' +
  'Petit;Anne;1 rue Basse;75001;Paris\r\n';

let srv;
let browser;
let file;
before(async () => {
  srv = await startServer();
  browser = await startBrowser();
  file = path.join(await fsp.mkdtemp(path.join(os.tmpdir(), 'import-')), 'clients-ancien-logiciel.csv');
  await fsp.writeFile(file, CSV);
});
after(async () => {
  await browser?.close();
  await srv?.stop();
});

async function signedIn(user, theme) {
  const page = await browser.newPage({ acceptDownloads: true });
  await page.addInitScript((t) => localStorage.setItem('theme', t), theme);
  await page.goto(srv.url + '/');
  await signInThroughForm(page, user.email, user.password);
  await waitForTitle(page, 'Tableau de bord');
  return page;
}

/** From the first step to the check of the file, the postcode column mapped by hand. */
async function toCheck(page) {
  await page.getByRole('link', { name: 'Importer donnees' }).click();
  await page.getByText('Que voulez-vous importer ?').waitFor();
  await page.getByRole('button', { name: /^Clients/ }).click();
  await page.getByText('Import — Clients').waitFor();
  await page.getByTestId('import-input').setInputFiles(file);
  await page.getByText('3 ligne(s) détectée(s)').waitFor();
  await page.getByText('Ligne 5 : 5 colonnes trouvées, 6 attendues.').waitFor();
  const cp = page.getByLabel('Champ pour la colonne CP');
  assert.equal(await cp.inputValue(), '');
  assert.equal(await page.getByLabel('Champ pour la colonne Nom').inputValue(), 'nom');
  assert.equal(await page.getByLabel('Champ pour la colonne E-mail').inputValue(), 'email');
  await cp.selectOption('code_postal');
  await page.getByRole('button', { name: 'Vérifier les données' }).click();
  await page.getByText('Vérification — Clients').waitFor();
}

const figure = (page, label) => page.getByText(label, { exact: true }).locator('xpath=preceding-sibling::div').textContent();

test('clients from a CSV: mapped, checked, imported and listed; imported again, the rows are flagged', async () => {
  const user = await srv.newUser('import');
  const page = await signedIn(user, 'light');
  await page.getByRole('link', { name: 'Importer donnees' }).click();
  await page.getByText('Que voulez-vous importer ?').waitFor();
  await screenshot(page, '80-import-types-light');
  assert.deepEqual(await axeViolations(page, RULES), []);

  // The template of the kind chosen.
  await page.getByRole('button', { name: /^Clients/ }).click();
  const [download] = await Promise.all([page.waitForEvent('download'), page.getByRole('button', { name: 'Télécharger le modèle' }).click()]);
  assert.equal(download.suggestedFilename(), 'modele_import_clients_brelane.csv');
  const template = await fsp.readFile(await download.path(), 'utf8');
  assert.equal(template.split('\n')[0], '\uFEFFNom;Prénom;Entreprise;Email;Téléphone;Adresse;Code postal;Ville;SIRET;TVA intracommunautaire;Notes');

  await page.getByRole('button', { name: 'Retour' }).click();
  await toCheck(page);
  assert.deepEqual([await figure(page, 'Lignes lues'), await figure(page, 'Prêtes à importer'), await figure(page, 'Ignorées (erreurs)')], ['3', '2', '1']);
  await page.getByText('1 ligne(s) ignorée(s)').click();
  await page.getByText('Champ obligatoire manquant : "Nom"').waitFor();
  assert.match(await page.locator('tbody tr').first().textContent(), /Bâtiment B\s*12 rue des Lilas/);
  await screenshot(page, '81-import-check-light');
  assert.deepEqual(await axeViolations(page, RULES), []);

  // The batch is held until the progress bar has been seen.
  let release;
  const held = new Promise((r) => (release = r));
  await page.route('**/rest/v1/clients*', async (route) => {
    if (route.request().method() === 'POST') await held;
    await route.continue();
  });
  await page.getByRole('button', { name: 'Importer 2 enregistrements' }).click();
  await page.getByText('Import en cours… 0 %').waitFor();
  assert.equal(await page.getByRole('progressbar').getAttribute('aria-valuenow'), '0');
  assert.equal(await page.getByRole('button', { name: 'Retour' }).isDisabled(), true);
  await screenshot(page, '82-import-progress-light');
  release();
  await page.getByText('Import terminé !').waitFor();
  assert.match(await page.getByTestId('import-summary').textContent(), /^2 clients importé\(s\) en \d+\.\ds$/);
  assert.deepEqual([await figure(page, 'Lignes traitées'), await figure(page, 'Importés'), await figure(page, 'Ignorés / erreurs')], ['3', '2', '1']);
  await screenshot(page, '83-import-result-light');
  await page.unroute('**/rest/v1/clients*');

  const { data: stored, error } = await user.client.from('clients').select('nom, prenom, adresse, code_postal, ville, email').order('nom');
  assert.equal(error, null);
  assert.deepEqual(stored, [
    { nom: 'Durand', prenom: 'Léa', adresse: 'Bâtiment B\n12 rue des Lilas', code_postal: '44000', ville: 'Nantes', email: 'lea@exemple.fr' },
    { nom: 'Martin', prenom: 'Paul', adresse: '3 quai Ouest', code_postal: '35000', ville: 'Rennes', email: null },
  ]);

  // The store was reloaded: the clients page shows them without a page reload.
  await page.getByRole('link', { name: 'Clients', exact: true }).click();
  await waitForTitle(page, 'Clients');
  await page.getByText('44000 Nantes').waitFor();
  await page.getByText('35000 Rennes').waitFor();
  await page.getByText('lea@exemple.fr').waitFor();
  await screenshot(page, '86-import-clients-listed-light');

  // The same file again: both rows are already there, and left out unless the box is cleared.
  await toCheck(page);
  const warning = page.getByTestId('import-duplicates');
  await warning.getByText('2 ligne(s) déjà présente(s) dans vos données').waitFor();
  await warning.getByText('Ligne 2 : Durand — 44000').waitFor();
  const skip = warning.getByLabel('Ne pas importer les lignes déjà présentes');
  assert.equal(await skip.isChecked(), true);
  assert.equal(await figure(page, 'Prêtes à importer'), '0');
  assert.equal(await page.getByRole('button', { name: 'Importer 0 enregistrement' }).isDisabled(), true);
  await screenshot(page, '84-import-duplicates-light');
  await skip.uncheck();
  await page.getByRole('button', { name: 'Importer 2 enregistrements' }).waitFor();
  await skip.check();
  await page.context().close();
});

test('the assistant in the dark theme: no contrast or naming fault at any step', async () => {
  const user = await srv.newUser('import-sombre');
  const page = await signedIn(user, 'dark');
  await toCheck(page);
  await screenshot(page, '81-import-check-dark');
  assert.deepEqual(await axeViolations(page, RULES), []);
  await page.getByRole('button', { name: 'Retour' }).click();
  await screenshot(page, '85-import-mapping-dark');
  assert.deepEqual(await axeViolations(page, RULES), []);
  await page.getByRole('button', { name: 'Vérifier les données' }).click();
  // A double click imports once.
  await page.getByRole('button', { name: 'Importer 2 enregistrements' }).dblclick();
  await page.getByText('Import terminé !').waitFor();
  const { count } = await user.client.from('clients').select('id', { count: 'exact', head: true });
  assert.equal(count, 2);
  await screenshot(page, '83-import-result-dark');
  assert.deepEqual(await axeViolations(page, RULES), []);
  await page.getByRole('button', { name: 'Faire un autre import' }).click();
  await page.getByText('Que voulez-vous importer ?').waitFor();
  await screenshot(page, '80-import-types-dark');
  assert.deepEqual(await axeViolations(page, RULES), []);
  await page.context().close();
});

// The interface's own spreadsheet library writes the workbook the page then reads.
async function odsOf(rows) {
  const XLSX = await import(pathToFileURL(path.resolve(import.meta.dirname, '../../ui/node_modules/@e965/xlsx/xlsx.mjs')).href);
  const book = XLSX.utils.book_new();
  XLSX.utils.book_append_sheet(book, XLSX.utils.aoa_to_sheet(rows, { cellDates: true }), 'Factures');
  return Buffer.from(XLSX.write(book, { type: 'array', bookType: 'ods' }));
}

test('past invoices from a LibreOffice workbook: dates and amounts as cells, a new client, the Importée badge', async () => {
  const user = await srv.newUser('import-ods');
  const page = await signedIn(user, 'light');
  const ods = path.join(path.dirname(file), 'factures.ods');
  await fsp.writeFile(ods, await odsOf([
    ['Numéro', 'Objet/Titre', 'Client (nom)', 'Client (email)', 'Date émission', 'Total HT (€)', 'Total TVA (€)', 'Total TTC (€)', 'Date paiement'],
    ['FAC-2024-001', 'Toiture', 'Lemoine', 'c.lemoine@exemple.fr', new Date(Date.UTC(2024, 0, 15)), 1000, 55, 1055, '10/02/2024'],
    ['FAC-2024-002', 'Façade', 'Lemoine', 'c.lemoine@exemple.fr', '2024-03-01', '1 500,00', '300', '1 800,00', ''],
  ]));
  await page.getByRole('link', { name: 'Importer donnees' }).click();
  await page.getByRole('button', { name: /^Factures & avoirs/ }).click();
  await page.getByTestId('import-input').setInputFiles({ name: 'notes.pdf', mimeType: 'application/pdf', buffer: Buffer.from('%PDF-1.4') });
  await page.getByText('Format non supporté. Utilisez un fichier CSV ou Excel (.xlsx).').waitFor();
  assert.equal(await page.getByRole('button', { name: 'Vérifier les données' }).isDisabled(), true);
  await page.getByTestId('import-input').setInputFiles(ods);
  await page.getByText('2 ligne(s) détectée(s)').waitFor();
  await page.getByRole('button', { name: 'Vérifier les données' }).click();
  await page.getByText('Les factures seront importées en statut').waitFor();
  await page.getByRole('button', { name: 'Importer 2 enregistrements' }).click();
  await page.getByText('Import terminé !').waitFor();
  await page.getByText('avec le badge « Importée »', { exact: false }).waitFor();
  await screenshot(page, '87-import-invoices-ods-light');

  const { data, error } = await user.client.from('factures').select('numero, statut, date_emission, date_paiement, sous_total_ht, total_ttc, client_id').order('numero');
  assert.equal(error, null);
  const { data: clients } = await user.client.from('clients').select('id, nom, email');
  assert.deepEqual(clients.map((c) => [c.nom, c.email]), [['Lemoine', 'c.lemoine@exemple.fr']]);
  assert.deepEqual(data, [
    { numero: 'FAC-2024-001', statut: 'importee', date_emission: '2024-01-15', date_paiement: '2024-02-10', sous_total_ht: 1000, total_ttc: 1055, client_id: clients[0].id },
    { numero: 'FAC-2024-002', statut: 'importee', date_emission: '2024-03-01', date_paiement: null, sous_total_ht: 1500, total_ttc: 1800, client_id: clients[0].id },
  ]);
  await page.getByRole('link', { name: 'Factures', exact: true }).click();
  await waitForTitle(page, 'Factures');
  await page.getByText('FAC-2024-002').first().waitFor();
  await page.getByText('Importée', { exact: true }).first().waitFor();
  await page.context().close();
});
