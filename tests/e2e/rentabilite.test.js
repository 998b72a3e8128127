// The profitability page: a job priced from its costs, saved on this machine,
// compared, started from a template and an assistant, printed by the server's
// engine and exported; readable in both themes.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { axeViolations, screenshot, signInThroughForm, startBrowser, startServer, waitForTitle } from './harness.js';

const RULES = ['color-contrast', 'label', 'button-name', 'link-name', 'select-name', 'input-button-name', 'image-alt', 'aria-input-field-name', 'aria-toggle-field-name', 'aria-command-name'];
const KEY = 'brelane_rentabilite_scenarios';

let srv;
let browser;
let user;
before(async () => {
  srv = await startServer();
  browser = await startBrowser();
  user = await srv.newUser('rentabilite');
});
after(async () => {
  await browser?.close();
  await srv?.stop();
});


// Screen amounts carry non-breaking spaces; compared with plain ones.
const plain = (s) => s.replace(/\s+/g, ' ').trim();
const textOf = async (locator) => plain(await locator.textContent());

async function openPage(theme) {
  const page = await browser.newPage();
  if (theme) await page.addInitScript((t) => localStorage.setItem('theme', t), theme);
  await page.goto(srv.url + '/');
  await signInThroughForm(page, user.email, user.password);
  await waitForTitle(page, 'Tableau de bord');
  await page.goto(srv.url + '/rentabilite');
  await waitForTitle(page, 'Rentabilite');
  await page.getByRole('heading', { name: 'Calcul de rentabilite' }).waitFor();
  return page;
}

function pdfText(bytes) {
  const file = path.join(os.tmpdir(), `rentabilite-${process.pid}-${Date.now()}.pdf`);
  fs.writeFileSync(file, bytes);
  try {
    return plain(execFileSync('pdftotext', ['-layout', file, '-'], { encoding: 'utf8' }));
  } finally {
    fs.rmSync(file, { force: true });
  }
}

test('prices a job, saves and compares it, loads a template and an assistant, prints and exports the report', async () => {
  const page = await openPage();
  await page.getByText('Aucun poste de cout renseigne.').waitFor();
  await page.getByText('Aucune simulation sauvegardee pour le moment.').waitFor();

  // Direct costs 1000 (4 x 200 + 25 % loss), overheads 10 %, risk 5 %, target 20 %, price 1400.
  await page.getByLabel('Nom de la simulation').fill('Cuisine Martin');
  await page.getByLabel('Metier / activite').fill('Menuiserie');
  await page.getByLabel('Prestation / travaux').fill('Pose cuisine');
  await page.getByLabel('Prix vendu HT').fill('1400');
  await page.getByLabel('Marge cible', { exact: true }).fill('20');
  await page.getByLabel('Frais generaux').fill('10');
  await page.getByLabel('Provision risque').fill('5');
  // Out of range: held at 80.
  await page.getByLabel('Remise commerciale').fill('100');
  await page.getByLabel('Remise commerciale').blur();
  assert.equal(await page.getByLabel('Remise commerciale').inputValue(), '80');
  await page.getByLabel('Remise commerciale').fill('0');
  await page.getByRole('button', { name: '+ Achats' }).click();
  await page.getByLabel('Qte - Achats / matieres').fill('4');
  await page.getByLabel('Cout unit. - Achats / matieres').fill('200');
  await page.getByLabel('Perte % - Achats / matieres').fill('25');
  await page.getByLabel('Libelle - Achats / matieres').fill('Meubles et plan de travail');

  const result = page.getByTestId('result');
  assert.equal(await textOf(page.getByTestId('margin')), '245,00 €');
  assert.match(await textOf(result), /Marge 17,5 %/);
  assert.equal(await textOf(page.getByTestId('total-cost')), '1 155,00 €');
  assert.equal(await textOf(page.getByTestId('target-price')), '1 443,75 €');
  assert.equal(await textOf(page.getByTestId('delta')), '+43,75 €');
  await page.getByTestId('alerts').getByText("Marge inferieure a l'objectif.").waitFor();
  await page.getByText('A optimiser').waitFor();

  // Saved on this machine, then found again after a reload.
  await page.getByRole('button', { name: 'Sauvegarder' }).click();
  await page.getByRole('button', { name: 'Enregistre' }).waitFor();
  const stored = JSON.parse(await page.evaluate((k) => localStorage.getItem(k), KEY));
  assert.deepEqual(stored.map((s) => [s.name, s.lines.length, s.priceHT]), [['Cuisine Martin', 1, 1400]]);
  await page.reload();
  await waitForTitle(page, 'Rentabilite');
  await page.getByTestId('saved-scenarios').getByText('Cuisine Martin').waitFor();
  await page.getByText('Aucun poste de cout renseigne.').waitFor();

  // A trade template: a public-works job with its checklist complete.
  await page.getByRole('button', { name: /^TP terrassement \/ VRD/ }).click();
  assert.equal(await page.getByLabel('Nom de la simulation').inputValue(), 'TP terrassement / VRD');
  assert.equal(await page.getByTestId('cost-items').locator('tbody tr').count(), 17 + 8);
  assert.equal(await page.getByTestId('tp-checklist').getByText('OK', { exact: true }).count(), 8);
  await page.getByRole('button', { name: /^Evacuation/ }).click();
  assert.match(await textOf(page.getByTestId('cost-items').locator('tbody[data-category="evacuation"] tr').first()), /Evacuation \/ decharge\s*5 lignes/);

  // Comparison: the template and the saved job; the saved one loads back.
  const comparison = page.getByTestId('comparison');
  assert.equal(await comparison.locator('tbody tr').count(), 2);
  await comparison.locator('tr', { hasText: 'Cuisine Martin' }).getByRole('button', { name: 'Charger' }).click();
  assert.equal(await page.getByLabel('Nom de la simulation').inputValue(), 'Cuisine Martin');
  assert.equal(await textOf(page.getByTestId('margin')), '245,00 €');

  // The building assistant with its defaults: 7 483,20 € of costs priced at 13 950 €.
  await page.getByRole('button', { name: 'Batiment / second oeuvre' }).click();
  assert.equal(await textOf(page.getByTestId('assistant-direct')), '7 483,20 €');
  assert.equal(await textOf(page.getByTestId('assistant-price')), '13 950,00 €');
  await page.getByRole('button', { name: 'Generer la simulation' }).click();
  assert.equal(await page.getByLabel('Nom de la simulation').inputValue(), 'Assistant batiment second oeuvre');
  assert.equal(await textOf(page.getByTestId('net-revenue')), '13 950,00 €');
  await screenshot(page, '70-rentabilite-assistant');

  // The report, drawn by the server: previewed, then downloaded and read back.
  await page.getByRole('button', { name: 'Visualiser PDF' }).click();
  const preview = page.getByRole('dialog', { name: 'Aperçu rentabilité - Assistant batiment second oeuvre' });
  await preview.getByText('assistant-batiment-second-oeuvre-rapport.pdf').waitFor();
  await screenshot(page, '71-rentabilite-preview');
  await preview.getByRole('button', { name: 'Fermer' }).click();
  const [pdf] = await Promise.all([page.waitForEvent('download'), page.getByRole('button', { name: 'Rapport PDF' }).click()]);
  assert.equal(pdf.suggestedFilename(), 'assistant-batiment-second-oeuvre-rapport.pdf');
  const text = pdfText(fs.readFileSync(await pdf.path()));
  for (const part of ['Etude de rentabilite', 'Assistant batiment second oeuvre - Batiment - 80 m2 second oeuvre', 'CA HT net', '13 950,00 €', 'Equipe pose / production', 'Stress test', 'Prix -5% / couts +10%', 'Simulation indicative.'])
    assert.ok(text.includes(part), `"${part}" missing from the report:\n${text}`);

  // The data file: the scenario as edited and the French result names.
  const [json] = await Promise.all([page.waitForEvent('download'), page.getByRole('button', { name: 'Export JSON' }).click()]);
  assert.equal(json.suggestedFilename(), 'assistant-batiment-second-oeuvre.json');
  const data = JSON.parse(fs.readFileSync(await json.path(), 'utf8'));
  assert.equal(data.scenario.name, 'Assistant batiment second oeuvre');
  assert.equal(data.resultat.chiffre_affaires_ht, 13950);
  assert.ok(Math.abs(data.resultat.cout_total_ht - 7483.2 * 1.15 * 1.07) < 1e-6);

  // Deleting the saved job asks first, then leaves the storage empty.
  await page.getByTestId('saved-scenarios').getByRole('button', { name: 'Supprimer' }).click();
  const confirm = page.getByRole('dialog').filter({ hasText: 'Supprimer la simulation' });
  await confirm.getByText('Supprimer "Cuisine Martin" ?').waitFor();
  await confirm.getByRole('button', { name: 'Supprimer' }).click();
  await page.getByText('Aucune simulation sauvegardee pour le moment.').waitFor();
  assert.equal(await page.evaluate((k) => localStorage.getItem(k), KEY), '[]');

  // Starting afresh asks too.
  await page.getByRole('button', { name: 'Nouveau' }).click();
  await page.getByRole('dialog').filter({ hasText: 'Remettre a zero' }).getByRole('button', { name: 'Tout remettre a zero' }).click();
  assert.equal(await page.getByLabel('Nom de la simulation').inputValue(), '');
  await page.getByText('Aucun poste de cout renseigne.').waitFor();
  await page.context().close();
});

for (const theme of ['light', 'dark']) {
  test(`no contrast or naming fault on the profitability page, ${theme} theme`, async () => {
    const page = await openPage(theme);
    await page.getByRole('button', { name: /^TP terrassement \/ VRD/ }).click();
    await page.getByTestId('tp-checklist').waitFor();
    await screenshot(page, `72-rentabilite-${theme}`);
    assert.deepEqual(await axeViolations(page, RULES), []);
    await page.context().close();
  });
}
