// The company settings page: profile, SIRET check, logo, main colour, margin rate.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { after, before, test } from 'node:test';
import { screenshot, signInThroughForm, startBrowser, startServer, waitForTitle, grantSeedNumber } from './harness.js';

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

// A 1×1 PNG and a 1×1 GIF.
const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==',
  'base64',
);
const GIF = Buffer.from('R0lGODlhAQABAIAAAAAAAP///ywAAAAAAQABAAACAUwAOw==', 'base64');

/** Runs the action and returns the text of the alert it raises. */
async function alertOf(page, action) {
  const shown = new Promise((resolve) =>
    page.once('dialog', async (d) => {
      const text = d.message();
      await d.accept();
      resolve(text);
    }),
  );
  await action();
  return shown;
}

async function storedProfil(user) {
  const { data, error } = await user.client.from('profils').select('*').eq('id', user.id).maybeSingle();
  assert.equal(error, null);
  return data;
}

test('fills the company profile, uploads and removes the logo, picks a colour', async () => {
  const user = await srv.newUser('parametres');
  const page = await browser.newPage();
  await page.goto(srv.url + '/');
  await signInThroughForm(page, user.email, user.password);
  await waitForTitle(page, 'Tableau de bord');
  await page.goto(srv.url + '/parametres');
  await waitForTitle(page, 'Parametres');
  await page.getByRole('heading', { name: "Paramètres de l'entreprise" }).waitFor();

  await page.getByLabel('Raison sociale *').fill('Maçonnerie Girard');
  await page.getByLabel('Forme juridique').selectOption('SARL');
  await page.getByLabel('SIRET *').fill('123 456 789 0001');
  const save = page.getByRole('button', { name: 'Enregistrer', exact: true });
  assert.equal(await alertOf(page, () => save.click()), 'Le SIRET doit comporter exactement 14 chiffres.');
  assert.equal(await storedProfil(user), null);

  await page.getByLabel('SIRET *').fill('123 456 789 00012');
  await page.getByLabel('Adresse', { exact: true }).fill('8 rue des Maçons');
  await page.getByLabel('Code postal').fill('44000');
  await page.getByLabel('Ville', { exact: true }).fill('Nantes');
  await save.click();
  await page.getByRole('button', { name: 'Enregistré' }).waitFor();
  let row = await storedProfil(user);
  assert.equal(row.nom, 'Maçonnerie Girard');
  assert.equal(row.siret, '123 456 789 00012');
  assert.equal(row.forme_juridique, 'SARL');
  assert.equal(row.ville, 'Nantes');
  assert.equal(row.taux_acompte_defaut, 30);
  assert.equal(row.conditions_paiement_defaut, 'Paiement à 30 jours');

  // A GIF is an image, yet not an accepted logo format.
  const fileInput = page.getByTestId('logo-file');
  assert.equal(
    await alertOf(page, () => fileInput.setInputFiles({ name: 'logo.gif', mimeType: 'image/gif', buffer: GIF })),
    'Format logo invalide. Utilisez PNG, JPG, SVG ou WebP.',
  );
  await fileInput.setInputFiles({ name: 'logo.png', mimeType: 'image/png', buffer: PNG });
  const img = page.getByTestId('logo-preview').locator('img');
  await img.waitFor();
  const src = await img.getAttribute('src');
  assert.match(src, new RegExp(`/storage/v1/object/public/logos/${user.id}/logo-\\d+\\.png$`));
  assert.equal((await storedProfil(user)).logo_url, src);
  const served = await fetch(src);
  assert.equal(served.status, 200);
  // Stored re-encoded by the server: a PNG, not the bytes sent.
  assert.equal(served.headers.get('content-type'), 'image/png');
  assert.deepEqual([...Buffer.from(await served.arrayBuffer()).subarray(0, 4)], [0x89, 0x50, 0x4e, 0x47]);
  await screenshot(page, '20-settings-logo');

  // The colour applies at once; saving keeps it in the profile.
  await page.getByRole('tab', { name: 'Apparence' }).click();
  await page.getByLabel('Hex').fill('A1B2C');
  assert.notEqual(await page.evaluate(() => document.documentElement.style.getPropertyValue('--color-primary-500')), '#a1b2c');
  await page.getByLabel('Hex').fill('#A1B2C3');
  assert.equal(await page.evaluate(() => document.documentElement.style.getPropertyValue('--color-primary-500')), '#a1b2c3');
  await page.getByLabel('Rouge', { exact: true }).fill('300');
  assert.equal(await page.evaluate(() => document.documentElement.style.getPropertyValue('--color-primary-500')), '#ffb2c3');

  await page.getByRole('tab', { name: 'Facturation' }).click();
  await page.getByLabel('Franchise en base de TVA').check();
  assert.equal(await page.getByLabel('Régime de TVA').count(), 0);
  await page.getByLabel('Seuil de marge minimale').fill('90');
  await save.click();
  await page.getByRole('button', { name: 'Enregistré' }).waitFor();
  row = await storedProfil(user);
  assert.equal(row.couleur_principale, 'custom:#ffb2c3');
  assert.equal(row.regime_tva, 'franchise');
  assert.equal(row.franchise_tva, true);
  assert.equal(row.logo_url, src);
  assert.equal(await page.evaluate(() => localStorage.getItem('tolvane.taux_marge_min')), '80');

  // The numbering tab shows the next numbers and their preview.
  await page.getByRole('tab', { name: 'Numérotation' }).click();
  const devisBlock = page.getByTestId('numbering-devis');
  await devisBlock.getByLabel('Préfixe').waitFor();
  assert.equal(await devisBlock.getByLabel('Prochain numéro').inputValue(), '1');
  assert.equal(await devisBlock.getByLabel('Préfixe').isDisabled(), false);
  await screenshot(page, '21-settings-numbering');

  await page.getByRole('tab', { name: 'Entreprise' }).click();
  await page.getByRole('button', { name: 'Supprimer le logo' }).click();
  await page.getByRole('dialog').getByRole('button', { name: 'Supprimer', exact: true }).click();
  await page.getByTestId('logo-preview').locator('svg').waitFor();
  assert.equal((await storedProfil(user)).logo_url, null);
});

test('a used quote counter locks the format and cannot go down', async () => {
  const user = await srv.newUser('compteurs');
  const year = new Date().getFullYear();
  const { error } = await user.client.from('compteurs').upsert({ user_id: user.id, cle: `devis:${year}`, valeur: 12 }, { onConflict: 'user_id,cle' });
  assert.equal(error, null);

  const page = await browser.newPage();
  await page.goto(srv.url + '/');
  await signInThroughForm(page, user.email, user.password);
  await waitForTitle(page, 'Tableau de bord');
  await page.goto(srv.url + '/parametres');
  await page.getByRole('tab', { name: 'Numérotation' }).click();

  const devisBlock = page.getByTestId('numbering-devis');
  const next = devisBlock.getByLabel('Prochain numéro');
  await next.waitFor();
  assert.equal(await next.inputValue(), '13');
  assert.equal(await devisBlock.getByLabel('Préfixe').isDisabled(), true);
  assert.equal(await devisBlock.getByLabel('Format du numero').isDisabled(), true);
  assert.equal(await devisBlock.getByLabel('Remise a zero').isDisabled(), true);
  assert.equal(await devisBlock.getByText('Verrouillé après création du premier devis.').count(), 1);
  assert.equal(await page.getByTestId('numbering-factures').getByLabel('Préfixe').isDisabled(), false);
  assert.equal(await devisBlock.getByText(`Aperçu prochain numéro : D${String(year).slice(-2)}13`).count(), 1);

  const saveCounters = page.getByRole('button', { name: 'Enregistrer les compteurs' });
  await next.fill('5');
  assert.equal(
    await alertOf(page, () => saveCounters.click()),
    'Erreur : Impossible de diminuer un compteur deja utilise. Choisissez un numero superieur.',
  );

  await next.fill('20');
  await saveCounters.click();
  await page.getByRole('button', { name: 'Enregistré' }).waitFor();
  const { data } = await user.client.from('compteurs').select('valeur').eq('cle', `devis:${year}`).single();
  assert.equal(Number(data.valeur), 19);
});

async function insert(client, table, row) {
  await grantSeedNumber(client, table, row);
  const { data, error } = await client.from(table).insert(row).select().single();
  if (error) throw new Error(`${table}: ${error.message}`);
  return data;
}

test('a quote is previewed and downloaded as the PDF the server makes', async () => {
  const user = await srv.newUser('apercu');
  const c = user.client;
  const year = String(new Date().getFullYear()).slice(-2);
  const client = await insert(c, 'clients', { nom: 'Leroy', prenom: 'Anne' });
  const numero = `D${year}0007`;
  await insert(c, 'devis', {
    client_id: client.id,
    numero,
    titre: 'Ravalement de façade',
    lignes: [{ id: 'l1', type: 'ligne', description: 'Enduit', quantite: 10, unite: 'm²', prix_unitaire_ht: 40, taux_tva: 10, total_ht: 400 }],
    sous_total_ht: 400,
    total_tva: 40,
    total_ttc: 440,
    statut: 'envoye',
    date_emission: new Date().toISOString().slice(0, 10),
    date_validite: new Date().toISOString().slice(0, 10),
  });

  const page = await browser.newPage({ acceptDownloads: true });
  await page.goto(srv.url + '/');
  await signInThroughForm(page, user.email, user.password);
  await waitForTitle(page, 'Tableau de bord');
  await page.goto(srv.url + '/devis');
  const previewButton = page.getByRole('button', { name: 'Visualiser PDF' });
  await previewButton.waitFor();

  // Without a company profile nothing is generated.
  assert.equal(
    await alertOf(page, () => previewButton.click()),
    "Renseignez d'abord les informations de votre entreprise dans les Paramètres.",
  );

  await insert(c, 'profils', { id: user.id, nom: 'Façades Martin', siret: '12345678900012', couleur_principale: 'ardoise' });
  await page.reload();
  await previewButton.waitFor();
  await previewButton.click();
  const dialog = page.getByTestId('pdf-preview');
  await dialog.getByText(`Aperçu devis ${numero}`).waitFor();
  assert.equal(await dialog.getByText(`Devis_${numero}.pdf`).count(), 1);
  assert.match(await dialog.locator('iframe, embed').getAttribute('src'), /^blob:/);
  // The browser's PDF viewer opens in the frame and reads the document: its title is the PDF's own.
  let viewer;
  for (let i = 0; i < 100 && !viewer; i++) {
    viewer = page.frames().find((f) => f.url().startsWith('chrome-extension://') && f.url().endsWith('/index.html'));
    if (!viewer) await page.waitForTimeout(100);
  }
  assert.ok(viewer, `no PDF viewer in the preview; frames: ${page.frames().map((f) => f.url()).join(', ')}`);
  await viewer.waitForFunction((n) => document.title.includes(n), numero, { timeout: 10000 });
  await screenshot(page, '22-quote-pdf-preview');

  const readDownload = async (download) => {
    const chunks = [];
    for await (const chunk of await download.createReadStream()) chunks.push(chunk);
    return Buffer.concat(chunks);
  };
  const [fromDialog] = await Promise.all([page.waitForEvent('download'), dialog.getByRole('button', { name: 'Télécharger' }).click()]);
  assert.equal(fromDialog.suggestedFilename(), `Devis_${numero}.pdf`);
  const bytes = await readDownload(fromDialog);
  assert.equal(bytes.subarray(0, 5).toString('latin1'), '%PDF-');
  // The printed text: company, client, number and total of this quote.
  const text = execFileSync('pdftotext', ['-layout', '-', '-'], { input: bytes }).toString();
  for (const expected of ['Façades Martin', 'DEVIS', numero, 'Anne Leroy', 'Ravalement de façade', 'Enduit', '440,00 €'])
    assert.ok(text.includes(expected), `the PDF text lacks ${JSON.stringify(expected)}:\n${text}`);

  await dialog.getByTitle('Fermer').click();
  assert.equal(await page.getByTestId('pdf-preview').count(), 0);

  const [fromRow] = await Promise.all([page.waitForEvent('download'), page.getByRole('button', { name: 'Télécharger PDF' }).click()]);
  assert.equal(fromRow.suggestedFilename(), `Devis_${numero}.pdf`);
  assert.equal((await readDownload(fromRow)).subarray(0, 5).toString('latin1'), '%PDF-');
});
