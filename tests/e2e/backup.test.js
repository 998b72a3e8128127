// Backup, restore and the yearly export through the settings page: a backup
// restored into an empty account of another server gives the same records
// back; issued invoices are never restored nor changed; the year's archive,
// journal and FEC are downloaded and read back.
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { axeViolations, screenshot, signInThroughForm, startBrowser, startServer, waitForTitle, grantSeedNumber } from './harness.js';

let first;
let second;
let browser;
let folder;
before(async () => {
  [first, second] = await Promise.all([startServer(), startServer()]);
  browser = await startBrowser();
  folder = await fs.mkdtemp(path.join(os.tmpdir(), 'brelane-sauvegardes-'));
});
after(async () => {
  await browser?.close();
  await Promise.all([first?.stop(), second?.stop()]);
  if (folder) await fs.rm(folder, { recursive: true, force: true });
});

// The current year: a credit note is dated the day it is made.
const YEAR = String(new Date().getUTCFullYear());
const NEXT = String(Number(YEAR) + 1);
const draftNumber = () => `BROUILLON-${crypto.randomBytes(3).toString('hex').toUpperCase()}-ABCDE`;
const ligne = (id, quantite, prix, taux) => {
  const total_ht = Math.round(quantite * prix * 100) / 100;
  return { id, type: 'ligne', description: id, quantite, unite: 'u', prix_unitaire_ht: prix, taux_tva: taux, total_ht, total_ttc: Math.round(total_ht * (100 + taux)) / 100 };
};
// Totals as the interface computes them: HT in cents, VAT per rate rounded once.
function totals(lignes) {
  const byRate = new Map();
  for (const l of lignes) byRate.set(l.taux_tva, (byRate.get(l.taux_tva) ?? 0) + Math.round(l.total_ht * 100));
  let ht = 0;
  let tva = 0;
  for (const [rate, base] of byRate) {
    ht += base;
    tva += Math.round((base * rate) / 100);
  }
  return { sous_total_ht: ht / 100, total_tva: tva / 100, total_ttc: (ht + tva) / 100 };
}

async function insert(user, table, row) {
  await grantSeedNumber(user.client, table, row);
  const { data, error } = await user.client.from(table).insert({ user_id: user.id, ...row }).select().single();
  assert.equal(error, null, `${table}: ${error?.message}`);
  return data;
}

async function invoice(user, client, numero, date, lignes, over = {}) {
  return insert(user, 'factures', {
    numero,
    client_id: client.id,
    titre: `Travaux ${numero}`,
    lignes,
    ...totals(lignes),
    statut: 'emise',
    date_emission: date,
    date_echeance: date,
    ...over,
  });
}

/** A user's records, drafts only: what a backup can carry back. */
async function seedDrafts(user) {
  const { error } = await user.client
    .from('profils')
    .upsert({ id: user.id, nom: 'Bâtir Ouest', siret: '732 829 320 00074', adresse: '2 quai Rohan', code_postal: '56100', ville: 'Lorient' });
  assert.equal(error, null);
  const girard = await insert(user, 'clients', { nom: 'Girard', prenom: 'Paul', entreprise: 'Maçonnerie "Girard"', siret: '73282932000074' });
  const morel = await insert(user, 'clients', { nom: 'Morel', prenom: 'Anne' });
  await insert(user, 'produits', { nom: 'Ciment', unite: 'sac', prix_ht: 9.5, taux_tva: 20 });
  const chantier = await insert(user, 'chantiers', { nom: 'Dalle', client_id: girard.id, statut: 'en_cours', budget_ht: 5000 });
  const lignes = [ligne('dalle', 10, 100, 20), ligne('isolation', 4, 50, 10)];
  await insert(user, 'devis', { numero: 'D2025-001', client_id: girard.id, chantier_id: chantier.id, titre: 'Dalle', lignes, ...totals(lignes), statut: 'envoye', date_emission: `${YEAR}-02-01`, date_validite: `${YEAR}-03-01` });
  const draft = await invoice(user, morel, draftNumber(), `${YEAR}-07-01`, [ligne('enduit', 1, 845.5, 5.5)], { statut: 'brouillon' });
  return { girard, morel, draft };
}

/** Collects every dialog's text; a prompt is answered with `answer`. */
function dialogs(page, answer = () => '') {
  const seen = [];
  page.on('dialog', async (d) => {
    seen.push(d.message());
    await (d.type() === 'prompt' ? d.accept(answer()) : d.accept());
  });
  return seen;
}

async function waitFor(check, what) {
  const deadline = Date.now() + 10000;
  while (!check()) {
    if (Date.now() > deadline) throw new Error(`waited in vain for ${what}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

async function openSettings(srv, user, theme = 'light') {
  const page = await browser.newPage();
  await page.addInitScript((t) => localStorage.setItem('theme', t), theme);
  await page.goto(srv.url + '/');
  await signInThroughForm(page, user.email, user.password);
  await waitForTitle(page, 'Tableau de bord');
  await page.goto(srv.url + '/parametres');
  await page.getByRole('heading', { name: "Paramètres de l'entreprise" }).waitFor();
  return page;
}

async function backupOf(page, name) {
  const [download] = await Promise.all([page.waitForEvent('download'), page.getByRole('button', { name: 'Sauvegarde', exact: true }).click()]);
  const file = path.join(folder, name);
  await download.saveAs(file);
  return { file, name: download.suggestedFilename(), backup: JSON.parse(await fs.readFile(file, 'utf8')) };
}

async function restore(page, file) {
  await page.getByTestId('fichier-sauvegarde').setInputFiles(file);
  const dialog = page.getByRole('dialog').filter({ hasText: 'Restaurer cette sauvegarde BRELANE ?' });
  await dialog.waitFor();
  return dialog;
}

// Records by identifier, without their owner (items are kept as stored, owner included).
const byId = (list) => [...list].sort((a, b) => a.id.localeCompare(b.id)).map(({ user_id: _owner, ...r }) => r);

test('a backup restored into an empty account of another server gives the same records back', async () => {
  const owner = await first.newUser('sauvegarde');
  await seedDrafts(owner);
  const page = await openSettings(first, owner);
  const made = await backupOf(page, 'premiere.json');
  const today = new Date().toISOString().slice(0, 10);
  assert.equal(made.name, `brelane-sauvegarde-${today}.json`);
  assert.deepEqual(Object.keys(made.backup), ['app', 'version', 'exported_at', 'profil', 'clients', 'devis', 'factures', 'chantiers', 'produits']);
  assert.equal(made.backup.app, 'BRELANE');
  assert.equal(made.backup.version, 1);
  assert.deepEqual(
    ['clients', 'devis', 'factures', 'chantiers', 'produits'].map((k) => made.backup[k].length),
    [2, 1, 1, 1, 1],
  );
  assert.equal(made.backup.devis[0].lignes.length, 2, 'the lines travel with the quote');
  await page.context().close();

  // On the same server the identifiers are the first account's: another account cannot take them, and keeps its profile.
  const neighbour = await first.newUser('voisin');
  const next = await openSettings(first, neighbour);
  const refused = dialogs(next);
  await (await restore(next, made.file)).getByRole('button', { name: 'Restaurer', exact: true }).click();
  await waitFor(() => refused.length === 1, 'the refusal of the restore');
  assert.equal(refused[0], "Restauration impossible : ce fichier contient des donnees appartenant a un autre compte de ce serveur (memes identifiants) : elles ne peuvent pas etre reprises dans ce compte.");
  const { data: untouched } = await neighbour.client.from('profils').select('id').eq('id', neighbour.id);
  assert.deepEqual(untouched, []);
  await next.context().close();

  const heir = await second.newUser('reprise');
  const other = await openSettings(second, heir, 'dark');
  const seen = dialogs(other);
  const dialog = await restore(other, made.file);
  await screenshot(other, 'backup-restore-dark');
  assert.deepEqual(await axeViolations(other, ['color-contrast', 'button-name', 'label']), []);
  await dialog.getByRole('button', { name: 'Restaurer', exact: true }).click();
  await waitFor(() => seen.length === 1, 'the message of the restore');
  assert.equal(seen[0], "Sauvegarde restauree. L'application va se recharger.");
  // The reload reads everything back from the server.
  await other.waitForLoadState('load');
  await other.getByRole('heading', { name: "Paramètres de l'entreprise" }).waitFor();
  await other.getByLabel('Raison sociale *').and(other.locator('[value="Bâtir Ouest"]')).waitFor();
  await other.getByRole('tab', { name: 'Facturation' }).click();
  assert.deepEqual(
    await Promise.all(['Compte clients', 'Compte de ventes', 'Compte de TVA collectée'].map((l) => other.getByLabel(l).inputValue())),
    ['411', '706', '44571'],
  );
  await other.getByLabel('Compte clients').scrollIntoViewIfNeeded();
  await screenshot(other, 'backup-accounts-dark');
  const again = await backupOf(other, 'seconde.json');
  for (const list of ['clients', 'devis', 'factures', 'chantiers', 'produits'])
    assert.deepEqual(byId(again.backup[list]), byId(made.backup[list]), `${list} come back as they were`);
  const { id: _a, ...profil } = made.backup.profil;
  const { id: _b, ...profilAgain } = again.backup.profil;
  assert.deepEqual(profilAgain, profil);
  await other.context().close();
});

test('issued invoices are neither restored nor changed; the year gives its archive, journal and FEC', async () => {
  const user = await first.newUser('exercice');
  const { girard, morel, draft } = await seedDrafts(user);
  // The year: an invoice at two rates, one cancelled by a credit note, one of 31 December; one of the next year.
  const twoRates = await invoice(user, girard, 'F2025-001', `${YEAR}-03-10`, [ligne('dalle', 10, 100, 20), ligne('isolation', 4, 50, 10)]);
  const cancelled = await invoice(user, morel, 'F2025-002', `${YEAR}-06-15`, [ligne('reprise', 3, 33.33, 20)]);
  await grantSeedNumber(user.client, 'factures', { numero: 'AV2025-001', avoir_de: cancelled.id });
  const { error } = await user.client.rpc('creer_avoir_facture', { p_facture_id: cancelled.id, p_numero: 'AV2025-001', p_lignes: [], p_emetteur_snapshot: null });
  assert.equal(error, null);
  await invoice(user, girard, 'F2025-003', `${YEAR}-12-31`, [ligne('toit', 1, 1234.5, 20)]);
  await invoice(user, girard, 'F2026-001', `${NEXT}-01-01`, [ligne('toit', 1, 500, 20)]);

  const page = await openSettings(first, user);
  let answer = YEAR;
  const seen = dialogs(page, () => answer);
  await screenshot(page, 'backup-header-light');

  // Sales go to an account of the company's own chart.
  await page.getByRole('tab', { name: 'Facturation' }).click();
  await page.getByLabel('Compte de ventes').fill('706-1');
  assert.equal(await page.getByLabel('Compte de ventes').inputValue(), '7061');
  await screenshot(page, 'backup-accounts-light');
  assert.deepEqual(await axeViolations(page, ['color-contrast', 'button-name', 'label']), []);
  await page.getByRole('button', { name: 'Enregistrer', exact: true }).click();
  await page.getByRole('button', { name: 'Enregistré', exact: true }).waitFor();

  // A bad year first, then the year.
  answer = '25';
  await page.getByRole('button', { name: 'Exercice', exact: true }).click();
  await waitFor(() => seen.length === 2, 'the refusal of the year');
  assert.deepEqual(seen, ['Exercice a exporter', 'Saisissez une annee sur 4 chiffres.']);
  answer = ` ${YEAR} `;
  const files = [];
  page.on('download', (d) => files.push(d));
  await page.getByRole('button', { name: 'Exercice', exact: true }).click();
  await waitFor(() => files.length === 3, 'three downloads');
  assert.equal(seen[2], 'Exercice a exporter');
  assert.deepEqual(
    files.map((d) => d.suggestedFilename()),
    [`brelane-exercice-${YEAR}.json`, `brelane-comptable-${YEAR}.csv`, `732829320FEC${YEAR}1231.txt`],
  );
  const read = async (d) => fs.readFile(await d.path(), 'utf8');
  const archive = JSON.parse(await read(files[0]));
  assert.equal(archive.type, 'archive_exercice');
  assert.deepEqual(archive.factures.map((f) => f.numero).sort(), ['AV2025-001', 'F2025-001', 'F2025-002', 'F2025-003', draft.numero].sort());
  const journal = await read(files[1]);
  assert.match(journal, /^\uFEFF"Type";"Numero";/);
  assert.match(journal, /\n"Avoir";"AV2025-001";"\d{4}-\d\d-\d\d";.*;"-99\.99";"-20\.00";"-119\.99";"emise";"F2025-002"/);

  // The FEC: 18 columns, balanced entries, per account the year's amounts.
  const fec = (await read(files[2])).split('\r\n').filter((l) => l !== '').map((l) => l.split('\t'));
  assert.equal(fec[0].length, 18);
  assert.equal(fec[0][0], 'JournalCode');
  const rows = fec.slice(1);
  for (const r of rows) assert.equal(r.length, 18);
  const cents = (t) => Math.round(Number(t.replace(',', '.')) * 100);
  const net = (list) => list.reduce((s, r) => s + cents(r[11]) - cents(r[12]), 0);
  for (const e of new Set(rows.map((r) => r[2]))) assert.equal(net(rows.filter((r) => r[2] === e)), 0, `entry ${e} balances`);
  // By hand: 1,420.00 + 119.99 - 119.99 + 1,481.40 TTC; 1,200 + 99.99 - 99.99 + 1,234.50 HT on the account set in the profile.
  assert.equal(net(rows.filter((r) => r[4] === '411')), 290140);
  assert.equal(-net(rows.filter((r) => r[4] === '7061')), 243450);
  assert.equal(-net(rows.filter((r) => r[4] === '44571')), 46690);
  assert.deepEqual([...new Set(rows.map((r) => r[8]))].sort(), ['AV2025-001', 'F2025-001', 'F2025-002', 'F2025-003']);
  const dates = rows.map((r) => r[3]);
  assert.deepEqual(dates, [...dates].sort(), 'entries in date order');
  assert.ok(dates.every((d) => d.startsWith(YEAR) && d.length === 8));
  assert.deepEqual(
    rows.filter((r) => r[8] === 'AV2025-001').map((r) => [r[4], r[11], r[12]]),
    [['411', '0,00', '119,99'], ['7061', '99,99', '0,00'], ['44571', '20,00', '0,00']],
  );
  assert.equal(rows.filter((r) => r[8] === 'F2025-001' && r[4] === '44571').length, 2, 'one VAT line per rate');

  // The backup carries issued invoices: restoring it is refused as a whole.
  const made = await backupOf(page, 'emises.json');
  const dialog = await restore(page, made.file);
  await dialog.getByRole('button', { name: 'Restaurer', exact: true }).click();
  await waitFor(() => seen.length === 4, 'the refusal of the restore');
  assert.match(seen[3], /^Restauration impossible : Restauration refusee : 5 facture\(s\) emise\(s\) ou avoir\(s\) dans le fichier\./);
  await dialog.waitFor({ state: 'detached' });

  // Without them the file restores; the draft issued since the backup stays issued and is counted.
  await grantSeedNumber(user.client, 'factures', { statut: 'emise', numero: 'F2025-004' });
  const { error: issueError } = await user.client.from('factures').update({ statut: 'emise', numero: 'F2025-004' }).eq('id', draft.id);
  assert.equal(issueError, null);
  const drafts = { ...made.backup, factures: made.backup.factures.filter((f) => f.statut === 'brouillon') };
  drafts.clients = drafts.clients.map((c) => (c.id === girard.id ? { ...c, ville: 'Vannes' } : c));
  const file = path.join(folder, 'brouillons.json');
  await fs.writeFile(file, JSON.stringify(drafts));
  await (await restore(page, file)).getByRole('button', { name: 'Restaurer', exact: true }).click();
  await waitFor(() => seen.length === 5, 'the message of the restore');
  assert.match(seen[4], /^Sauvegarde restauree\. 1 facture\(s\) du fichier ont ete emise\(s\) depuis la sauvegarde/);
  const { data: stored } = await user.client.from('factures').select('statut, numero').eq('id', draft.id).single();
  assert.deepEqual(stored, { statut: 'emise', numero: 'F2025-004' });
  const { data: client } = await user.client.from('clients').select('ville').eq('id', girard.id).single();
  assert.equal(client.ville, 'Vannes');

  // Not a backup: said so, nothing asked.
  await page.waitForLoadState('load');
  await page.getByRole('heading', { name: "Paramètres de l'entreprise" }).waitFor();
  const foreign = path.join(folder, 'autre.json');
  await fs.writeFile(foreign, JSON.stringify({ app: 'AUTRE', clients: [] }));
  await page.getByTestId('fichier-sauvegarde').setInputFiles(foreign);
  await waitFor(() => seen.length === 6, 'the refusal of the file');
  assert.equal(seen[5], 'Ce fichier ne semble pas etre une sauvegarde BRELANE.');
  assert.equal(await page.getByRole('dialog').count(), 0);
  await page.context().close();
});
