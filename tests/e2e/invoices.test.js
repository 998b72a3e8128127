// Invoices through their life on the invoices page: payment and its cancel,
// a credit note and the credit-note list, sending by e-mail to an outbox, the
// Factur-X downloads, deleting a draft, and an issued invoice that cannot be
// deleted; then a quote sent by e-mail from the quotes page.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { dayOffset, screenshot, signInThroughForm, startBrowser, startServer, todayUtc, waitForTitle, grantSeedNumber } from './harness.js';

let srv;
let browser;
let outbox;
before(async () => {
  // The server reads its mail settings from the environment it is started with.
  outbox = fs.mkdtempSync(path.join(os.tmpdir(), 'tolvane-outbox-'));
  process.env.TOLVANE_MAIL_OUTBOX = outbox;
  process.env.TOLVANE_MAIL_FROM = 'noreply@example.com';
  // Accounts are made through the API here, without confirmation.
  process.env.TOLVANE_CONFIRM_EMAIL = 'false';
  srv = await startServer();
  delete process.env.TOLVANE_MAIL_OUTBOX;
  delete process.env.TOLVANE_MAIL_FROM;
  delete process.env.TOLVANE_CONFIRM_EMAIL;
  browser = await startBrowser();
});
after(async () => {
  await browser?.close();
  await srv?.stop();
  if (outbox) fs.rmSync(outbox, { recursive: true, force: true });
});

const plain = (text) => (text ?? '').replace(/\s+/g, ' ').trim();

async function insert(client, table, row) {
  await grantSeedNumber(client, table, row);
  const { data, error } = await client.from(table).insert(row).select().single();
  if (error) throw new Error(`${table}: ${error.message}`);
  return data;
}

async function waitFor(client, id, match, what) {
  let last;
  for (let i = 0; i < 100; i++) {
    const { data } = await client.from('factures').select('*').eq('id', id);
    last = data?.[0];
    if (match(last)) return last;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`${what}: the backend holds ${JSON.stringify(last && { statut: last.statut, date_paiement: last.date_paiement })}`);
}

const ligne = { id: 'l1', type: 'ligne', description: 'Pose de carrelage', quantite: 1, unite: 'u', prix_unitaire_ht: 100, taux_tva: 20, total_ht: 100, total_ttc: 120 };
const invoice = (client_id, over) => ({
  client_id,
  titre: 'Carrelage',
  lignes: [ligne],
  sous_total_ht: 100,
  total_tva: 20,
  total_ttc: 120,
  date_emission: dayOffset(-5),
  date_echeance: dayOffset(25),
  ...over,
});

test('pay, cancel the payment, credit note, e-mail, PDF + XML and Factur-X PDF, delete a draft, refuse deleting an issued invoice', async () => {
  const user = await srv.newUser('factures');
  const c = user.client;
  await insert(c, 'profils', { id: user.id, nom: 'Bati Ouest', siret: '73282932000074', adresse: '1 quai de la Fosse', code_postal: '44000', ville: 'Nantes' });
  const client = await insert(c, 'clients', { nom: 'Martin', entreprise: 'Toits Martin', email: 'contact@toits-martin.fr', ville: 'Nantes' });
  const paid = await insert(c, 'factures', invoice(client.id, { numero: 'F261', statut: 'emise', titre: 'Carrelage cuisine' }));
  const mailed = await insert(c, 'factures', invoice(client.id, { numero: 'F262', statut: 'emise', titre: 'Faience salle de bain' }));
  const draft = await insert(c, 'factures', invoice(client.id, { numero: 'BROUILLON-E2E-AAAAA', statut: 'brouillon', titre: 'Brouillon terrasse' }));

  const page = await browser.newPage({ acceptDownloads: true });
  const messages = [];
  page.on('dialog', (d) => {
    messages.push(d.message());
    void d.accept();
  });
  await page.goto(srv.url + '/');
  await signInThroughForm(page, user.email, user.password);
  await waitForTitle(page, 'Tableau de bord');
  await page.goto(srv.url + '/factures');
  await waitForTitle(page, 'Factures');
  const table = page.locator('table');
  const row = (text) => table.locator('tbody tr', { hasText: text });
  await row('F261').waitFor();
  await page.getByRole('button', { name: 'Toutes (3)' }).waitFor();
  await page.getByRole('button', { name: 'Émise (2)' }).waitFor();
  await screenshot(page, '40-invoices');

  // Chorus Pro: credentials live only in the dialog; nothing can be sent without them.
  await row('F261').getByRole('button', { name: 'Chorus Pro experimental - a valider en recette' }).click();
  const chorusDialog = page.getByRole('dialog');
  const send = chorusDialog.getByRole('button', { name: /Envoyer a Chorus Pro/ });
  assert.equal(await send.isDisabled(), true);
  await chorusDialog.getByPlaceholder('client_id').fill('id');
  await chorusDialog.getByPlaceholder('client_secret').fill('secret');
  assert.equal(await send.isDisabled(), false);
  await chorusDialog.getByRole('button', { name: 'Fermer' }).first().click();
  await chorusDialog.waitFor({ state: 'detached' });

  // Payment: the dialog's defaults are today and "Virement"; the mode chosen is stored.
  await row('F261').getByRole('button', { name: 'Marquer payée' }).click();
  const payment = page.getByRole('dialog');
  await payment.getByText('Facture F261 - 120,00 €', { exact: false }).waitFor();
  assert.equal(await payment.getByLabel('Date de paiement').inputValue(), todayUtc());
  await payment.getByLabel('Mode de paiement').selectOption('Chèque');
  await payment.getByRole('button', { name: 'Marquer payée' }).click();
  let stored = await waitFor(c, paid.id, (f) => f?.statut === 'payee', 'payment');
  assert.equal(stored.mode_paiement, 'Chèque');
  assert.equal(stored.date_paiement, todayUtc());
  await row('F261').getByText('Payée', { exact: true }).waitFor();
  assert.equal(await row('F261').getByRole('button', { name: 'Marquer payée' }).count(), 0);

  // Cancelling the payment: back to issued, payment fields cleared.
  await row('F261').getByRole('button', { name: 'Annuler le paiement' }).click();
  await page.getByRole('dialog').getByText('Retirer le statut paye de la facture F261 ?').waitFor();
  await page.getByRole('dialog').getByRole('button', { name: 'Annuler le paiement', exact: true }).click();
  stored = await waitFor(c, paid.id, (f) => f?.statut === 'emise', 'payment cancel');
  assert.equal(stored.date_paiement, null);
  assert.equal(stored.mode_paiement, null);
  await row('F261').getByText('Émise', { exact: true }).waitFor();

  // Credit note: the invoice is cancelled and shows the credit note's number; its " Avoir" action is gone.
  await row('F261').getByRole('button', { name: 'Avoir', exact: true }).click();
  await page.getByRole('dialog').getByRole('button', { name: "Creer l'avoir" }).click();
  stored = await waitFor(c, paid.id, (f) => f?.statut === 'annulee' && f.annulee_par, 'credit note');
  const { data: avoir } = await c.from('factures').select('*').eq('id', stored.annulee_par).single();
  assert.equal(avoir.avoir_de, paid.id);
  assert.equal(avoir.total_ttc, -120);
  const detail = page.getByRole('dialog');
  await detail.getByText('Liens').waitFor();
  // The detail view of the cancelled invoice names its credit note.
  await detail.getByText(avoir.numero, { exact: true }).waitFor();
  await detail.getByRole('button', { name: 'Fermer' }).click();
  await row('F261').getByText(`Annulée → ${avoir.numero}`, { exact: true }).waitFor();
  assert.equal(await row('F261').getByRole('button', { name: 'Avoir', exact: true }).count(), 0);
  assert.equal(await row('(avoir)').count(), 0);

  // The credit-note route: only the credit note, marked as such, without the status filter nor "Nouvelle facture".
  await page.goto(srv.url + '/avoirs');
  await waitForTitle(page, 'Avoirs');
  await row(avoir.numero).waitFor();
  assert.equal(await table.locator('tbody tr').count(), 1);
  const avoirRow = plain(await row(avoir.numero).textContent());
  assert.match(avoirRow, /\(avoir\)/);
  assert.match(avoirRow, /Avoir/);
  assert.match(avoirRow, /F261/);
  assert.equal(await page.getByRole('button', { name: /Nouvelle facture/ }).count(), 0);
  assert.equal(await page.getByRole('button', { name: /^Toutes/ }).count(), 0);
  await screenshot(page, '41-credit-notes');

  // Its PDF: titled AVOIR, naming the invoice it cancels, negative amounts, nothing to pay by a date.
  const [avoirPdf] = await Promise.all([page.waitForEvent('download'), row(avoir.numero).getByRole('button', { name: 'Télécharger PDF' }).click()]);
  const pdfFile = await avoirPdf.path();
  const text = execFileSync('pdftotext', ['-layout', pdfFile, '-'], { encoding: 'utf8' }).replace(/[\u202f\u00a0]/g, ' ');
  const [y, m, d] = paid.date_emission.split('-');
  assert.match(text, /AVOIR/);
  assert.match(text, new RegExp(`Avoir sur la facture F261 du ${d}/${m}/${y}`));
  assert.match(text, /-120,00 €/);
  assert.doesNotMatch(text, /Retard de paiement|Echéance|Échéance/);

  // E-mail: recipient proposed, PDF built by the engine, the message reaches the outbox, the invoice becomes sent.
  await page.goto(srv.url + '/factures');
  await waitForTitle(page, 'Factures');
  await row('F262').getByRole('button', { name: 'Envoyer par email' }).click();
  const mail = page.getByRole('dialog', { name: 'Envoi par email' });
  await mail.getByText(/PDF prêt \(\d+ Ko\)/).waitFor({ timeout: 20000 });
  assert.equal(await mail.getByLabel(/Destinataire/).inputValue(), 'contact@toits-martin.fr');
  assert.equal(await mail.getByLabel('Sujet').inputValue(), 'Facture F262 — Bati Ouest');
  assert.match(await mail.getByLabel('Message').inputValue(), /^Bonjour Toits Martin,\n\nVeuillez trouver ci-joint notre facture F262 d'un montant de 120,00\u00a0€ TTC\./);
  await mail.getByRole('button', { name: 'Envoyer' }).click();
  await waitFor(c, mailed.id, (f) => f?.statut === 'envoyee', 'e-mail');
  await row('F262').locator('[title="Email envoye a contact@toits-martin.fr"]').waitFor();
  const emls = fs.readdirSync(outbox).filter((f) => f.endsWith('.eml'));
  assert.equal(emls.length, 1);
  const eml = fs.readFileSync(path.join(outbox, emls[0]), 'utf8');
  assert.match(eml, /contact@toits-martin\.fr/);
  assert.match(eml, /F262\.pdf/);
  await screenshot(page, '42-invoice-sent');

  // "PDF + XML": the PDF then the Factur-X XML, two files; beside it the engine's PDF with the XML embedded.
  const read = async (download) => fs.readFileSync(await download.path());
  const two = [];
  const collecting = new Promise((resolve) => {
    page.on('download', function onDownload(d) {
      two.push(d);
      if (two.length === 2) {
        page.off('download', onDownload);
        resolve();
      }
    });
  });
  await row('F262').getByRole('button', { name: 'Télécharger PDF + XML EN 16931 séparé' }).click();
  await collecting;
  assert.deepEqual(two.map((d) => d.suggestedFilename()), ['F262_Martin.pdf', 'F262_factur-x.xml']);
  assert.equal((await read(two[0])).subarray(0, 5).toString(), '%PDF-');
  assert.match((await read(two[1])).toString('utf8'), /<rsm:CrossIndustryInvoice[\s\S]*F262/);
  const [embedded] = await Promise.all([
    page.waitForEvent('download'),
    row('F262').getByRole('button', { name: 'Télécharger le PDF Factur-X (XML intégré)' }).click(),
  ]);
  const bytes = await read(embedded);
  assert.equal(bytes.subarray(0, 5).toString(), '%PDF-');
  assert.match(bytes.toString('latin1'), /factur-x\.xml/);

  // An issued invoice offers no deletion, and the backend refuses one anyway.
  assert.equal(await row('F262').getByRole('button', { name: 'Supprimer le brouillon' }).count(), 0);
  await c.from('factures').delete().eq('id', mailed.id);
  assert.ok(await waitFor(c, mailed.id, (f) => f?.id === mailed.id, 'issued invoice kept'));

  // Deleting the draft.
  const draftRow = row('Brouillon terrasse');
  assert.match(plain(await draftRow.textContent()), /Brouillon non numéroté/);
  await draftRow.getByRole('button', { name: 'Supprimer le brouillon' }).click();
  await page.getByRole('dialog').getByText('Supprimer la facture Brouillon non numéroté ?').waitFor();
  await page.getByRole('dialog').getByRole('button', { name: 'Supprimer', exact: true }).click();
  await draftRow.waitFor({ state: 'detached' });
  const { data: gone } = await c.from('factures').select('id').eq('id', draft.id);
  assert.equal(gone.length, 0);
  assert.deepEqual(messages, []);
});

test('a draft quote sent by e-mail keeps its draft number in the message, becomes sent and shows the envelope mark', async () => {
  const user = await srv.newUser('devismail');
  const c = user.client;
  await insert(c, 'profils', { id: user.id, nom: 'Bati Ouest', siret: '73282932000074', adresse: '1 quai de la Fosse', code_postal: '44000', ville: 'Nantes' });
  const client = await insert(c, 'clients', { nom: 'Roux', prenom: 'Anne', ville: 'Nantes' });
  const quote = await insert(c, 'devis', {
    client_id: client.id, numero: 'BROUILLON-E2E-BBBBB', statut: 'brouillon', titre: 'Peinture salon', lignes: [ligne],
    sous_total_ht: 100, total_tva: 20, total_ttc: 120, date_emission: todayUtc(), date_validite: dayOffset(30),
  });
  const before = fs.readdirSync(outbox).length;

  const page = await browser.newPage();
  await page.goto(srv.url + '/');
  await signInThroughForm(page, user.email, user.password);
  await waitForTitle(page, 'Tableau de bord');
  await page.goto(srv.url + '/devis');
  await waitForTitle(page, 'Devis');
  const quoteRow = page.locator('table tbody tr', { hasText: 'Peinture salon' });
  await quoteRow.hover();
  await quoteRow.getByRole('button', { name: 'Envoyer par email' }).click();
  const mail = page.getByRole('dialog', { name: 'Envoi par email' });
  await mail.getByText(/PDF prêt/).waitFor({ timeout: 20000 });
  // The client has no address: sending waits for one.
  const send = mail.getByRole('button', { name: 'Envoyer' });
  assert.equal(await send.isDisabled(), true);
  assert.equal(await mail.getByLabel('Sujet').inputValue(), 'Devis BROUILLON-E2E-BBBBB — Bati Ouest');
  assert.match(await mail.getByLabel('Message').inputValue(), /^Bonjour Anne Roux,\n\nVeuillez trouver ci-joint notre devis BROUILLON-E2E-BBBBB d'un montant de 120,00\u00a0€ TTC\./);
  await mail.getByLabel(/Destinataire/).fill('anne.roux@example.com');
  await send.click();
  for (let i = 0; i < 100; i++) {
    const { data } = await c.from('devis').select('statut').eq('id', quote.id).single();
    if (data.statut === 'envoye') break;
    if (i === 99) throw new Error(`quote still ${data.statut}`);
    await new Promise((r) => setTimeout(r, 100));
  }
  await quoteRow.locator('[title="Email envoyé à anne.roux@example.com"]').waitFor({ state: 'attached' });
  const emls = fs.readdirSync(outbox).filter((f) => f.endsWith('.eml'));
  assert.equal(emls.length, before + 1);
  assert.ok(emls.some((f) => /BROUILLON-E2E-BBBBB\.pdf/.test(fs.readFileSync(path.join(outbox, f), 'utf8'))));
});

test('a draft invoice of a quote issued from the invoices page accepts the quote', async () => {
  const user = await srv.newUser('accepte');
  const c = user.client;
  await insert(c, 'profils', {
    id: user.id, nom: 'Bati Ouest', forme_juridique: 'SARL', rcs_ville: 'Nantes', siret: '73282932000074', adresse: '1 quai de la Fosse', code_postal: '44000', ville: 'Nantes',
  });
  const client = await insert(c, 'clients', {
    nom: 'Martin', entreprise: 'Toits Martin', siret: '55210055400013', email: 'contact@toits-martin.fr', adresse: '3 rue Kervegan', code_postal: '44000', ville: 'Nantes',
  });
  const quote = await insert(c, 'devis', {
    numero: 'D260500', client_id: client.id, titre: 'Carrelage', statut: 'envoye', lignes: [ligne],
    sous_total_ht: 100, total_tva: 20, total_ttc: 120, date_emission: dayOffset(-10), date_validite: dayOffset(20),
  });
  const draft = await insert(c, 'factures', invoice(client.id, { numero: 'BROUILLON-E2E-BBBBB', statut: 'brouillon', devis_id: quote.id, devis_numero: 'D260500', date_emission: todayUtc() }));

  const page = await browser.newPage();
  const messages = [];
  page.on('dialog', (d) => {
    messages.push(d.message());
    void d.accept();
  });
  await page.goto(srv.url + '/');
  await signInThroughForm(page, user.email, user.password);
  await waitForTitle(page, 'Tableau de bord');
  await page.goto(srv.url + '/factures');
  await waitForTitle(page, 'Factures');
  await page.locator('tbody tr', { hasText: 'Carrelage' }).getByRole('button', { name: 'Modifier' }).click();
  await page.getByRole('dialog').getByRole('button', { name: 'Valider / emettre la facture' }).click();
  await screenshot(page, '41-issue-draft-of-quote');
  await waitFor(c, draft.id, (f) => f?.statut === 'emise', 'issue');
  let stored;
  for (let i = 0; i < 100; i++) {
    ({ data: stored } = await c.from('devis').select('statut').eq('id', quote.id).single());
    if (stored?.statut === 'accepte') break;
    await new Promise((r) => setTimeout(r, 100));
  }
  assert.equal(stored?.statut, 'accepte', `the quote stays ${stored?.statut}; messages: ${JSON.stringify(messages)}`);
  await page.goto(srv.url + '/devis');
  await page.locator('tbody tr', { hasText: 'D260500' }).getByText('Accepté', { exact: true }).waitFor();
  await page.context().close();
});
