// The statistics page: a year against the one before, the year list, the charts and the
// best clients, read by axe-core in both themes.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { axeViolations, screenshot, signInThroughForm, startBrowser, startServer, todayUtc, waitForTitle, grantSeedNumber } from './harness.js';

const RULES = ['color-contrast', 'label', 'button-name', 'link-name', 'select-name', 'image-alt', 'aria-command-name'];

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

const plain = (text) => (text ?? '').replace(/\s+/g, ' ').trim();

async function insert(client, table, row) {
  await grantSeedNumber(client, table, row);
  const { data, error } = await client.from(table).insert(row).select().single();
  if (error) throw new Error(`${table}: ${error.message}`);
  return data;
}


const card = (page, title) => page.locator('main h3', { hasText: new RegExp(`^${title}$`) }).locator('xpath=../..');

test('a year against the one before, another year without payments, in both themes', async () => {
  const Y = Number(todayUtc().slice(0, 4));
  const user = await srv.newUser('stats');
  const c = user.client;
  await insert(c, 'profils', { id: user.id, nom: 'Bati Ouest', siret: '73282932000074', adresse: '1 quai de la Fosse', code_postal: '44000', ville: 'Nantes' });
  const martin = await insert(c, 'clients', { nom: 'Martin', entreprise: 'Toits Martin', email: 'contact@toits-martin.fr' });
  const durand = await insert(c, 'clients', { nom: 'Durand', prenom: 'Léa' });
  const ligne = { id: 'l1', type: 'ligne', description: 'Pose', quantite: 1, unite: 'u', prix_unitaire_ht: 1000, taux_tva: 20, total_ht: 1000, total_ttc: 1200 };
  const invoice = (numero, client, over) =>
    insert(c, 'factures', { numero, client_id: client.id, titre: numero, lignes: [ligne], statut: 'payee', sous_total_ht: 1000, total_tva: 200, total_ttc: 1200, ...over });
  // Paid after 9, 10 and 8 days: 9 days on average.
  await invoice('F1', martin, { date_emission: `${Y}-03-01`, date_echeance: `${Y}-03-31`, date_paiement: `${Y}-03-10` });
  await invoice('F2', durand, { sous_total_ht: 500, total_tva: 100, total_ttc: 600, date_emission: `${Y}-06-10`, date_echeance: `${Y}-07-10`, date_paiement: `${Y}-06-20` });
  await invoice('F9', martin, { sous_total_ht: 833.33, total_tva: 166.67, total_ttc: 1000, date_emission: `${Y - 1}-02-25`, date_echeance: `${Y - 1}-03-25`, date_paiement: `${Y - 1}-03-05` });
  await invoice('F3', martin, { statut: 'emise', total_ttc: 2400, sous_total_ht: 2000, total_tva: 400, date_emission: `${Y}-11-01`, date_echeance: `${Y + 1}-01-31` });
  const quote = (numero, statut, date_emission) =>
    insert(c, 'devis', { numero, client_id: martin.id, titre: numero, lignes: [ligne], statut, sous_total_ht: 1000, total_tva: 200, total_ttc: 1200, date_emission, date_validite: date_emission });
  await quote('D1', 'accepte', `${Y}-02-01`);
  await quote('D2', 'refuse', `${Y}-04-01`);
  await quote('D3', 'envoye', `${Y}-05-01`);
  await quote('D4', 'accepte', `${Y - 1}-02-01`);
  for (const n of ['D5', 'D6', 'D7']) await quote(n, 'refuse', `${Y - 1}-05-01`);
  await insert(c, 'achats', { fournisseur: 'Negoce', date_facture: `${Y}-05-01`, montant_ht: 300, taux_tva: 20, montant_tva: 60, montant_ttc: 360, tva_deductible: true, statut: 'comptabilise' });
  await insert(c, 'achats', { fournisseur: 'Ancien', date_facture: `${Y - 3}-05-01`, montant_ht: 50, taux_tva: 20, montant_tva: 10, montant_ttc: 60, tva_deductible: true, statut: 'comptabilise' });

  for (const theme of ['light', 'dark']) {
    const page = await browser.newPage();
    await page.addInitScript((t) => localStorage.setItem('theme', t), theme);
    await page.goto(srv.url + '/');
    await signInThroughForm(page, user.email, user.password);
    await waitForTitle(page, 'Tableau de bord');
    await page.goto(srv.url + '/statistiques');
    await waitForTitle(page, 'Statistiques');
    await page.getByText('Analyse de votre activité').waitFor();
    const year = page.getByLabel('Année');
    assert.deepEqual(await year.locator('option').allTextContents(), [String(Y), String(Y - 1), String(Y - 3)]);
    assert.equal(await year.inputValue(), String(Y));

    assert.equal(plain(await card(page, `CA encaissé ${Y}`).textContent()), `CA encaissé ${Y}1 800,00 €1 000,00 € en ${Y - 1}+80% vs ${Y - 1}`);
    assert.equal(plain(await card(page, 'Résultat HT estimé').textContent()), 'Résultat HT estimé1 200,00 €1 500,00 € CA HT - 300,00 € achats HT+80% de marge');
    assert.equal(plain(await card(page, "Taux d'acceptation devis").textContent()), `Taux d'acceptation devis50%1 accepté(s) / 2 finalisé(s)+25% vs ${Y - 1}`);
    assert.equal(plain(await card(page, "En attente d'encaissement").textContent()), "En attente d'encaissement2 400,00 €1 facture(s)");
    assert.equal(plain(await card(page, 'Délai moyen de paiement').textContent()), 'Délai moyen de paiement9 joursEntre émission et paiement');

    const monthly = page.getByRole('region', { name: 'CA mensuel' });
    const ticks = (await monthly.locator('.recharts-xAxis-tick-labels .recharts-cartesian-axis-tick-value').allTextContents()).map(plain);
    assert.deepEqual(ticks, ['janv.', 'févr.', 'mars', 'avr.', 'mai', 'juin', 'juil.', 'août', 'sept.', 'oct.', 'nov.', 'déc.']);
    assert.deepEqual((await monthly.locator('.recharts-yAxis-tick-labels .recharts-cartesian-axis-tick-value').allTextContents()).map(plain), ['0€', '1k€', '2k€']);
    // March: last year's bar then this year's.
    assert.equal(await monthly.locator('.recharts-bar-rectangle path').count(), 3);
    await page.getByRole('region', { name: "Taux d'acceptation des devis" }).locator('.recharts-area-dots circle, .recharts-dot').first().waitFor();

    const breakdown = page.getByRole('region', { name: 'Répartition des factures' });
    assert.deepEqual((await breakdown.locator('li').allInnerTexts()).map(plain), ['Payée 3 (75%)', 'Émise 1 (25%)']);
    const top = page.getByRole('region', { name: "Top clients par chiffre d'affaires encaissé" });
    assert.deepEqual((await top.locator('li').allInnerTexts()).map(plain), ['1 Toits Martin 2 factures 79% 2 200,00 €', '2 Léa Durand 1 facture 21% 600,00 €']);
    assert.match(plain(await top.textContent()), /Total encaissé \(tous clients\)2 800,00 €$/);

    await screenshot(page, `70-statistics-${theme}`);
    await monthly.scrollIntoViewIfNeeded();
    await screenshot(page, `70-statistics-${theme}-charts`);
    await top.scrollIntoViewIfNeeded();
    await screenshot(page, `70-statistics-${theme}-clients`);
    assert.deepEqual(await axeViolations(page, RULES), []);

    if (theme === 'light') {
      // A year without payments in it nor in the one before: no monthly chart, the all-time cards unchanged.
      await year.selectOption(String(Y - 3));
      await monthly.getByText(`Aucune donnée pour ${Y - 3}`).waitFor();
      assert.equal(plain(await card(page, `CA encaissé ${Y - 3}`).textContent()), `CA encaissé ${Y - 3}0,00 €`);
      assert.equal(plain(await card(page, 'Résultat HT estimé').textContent()), 'Résultat HT estimé-50,00 €0,00 € CA HT - 50,00 € achats HT');
      await page.getByText(`Aucun devis finalisé en ${Y - 3}`).waitFor();
      assert.equal(plain(await card(page, "En attente d'encaissement").textContent()), "En attente d'encaissement2 400,00 €1 facture(s)");
      assert.equal(plain(await card(page, 'Délai moyen de paiement').textContent()), 'Délai moyen de paiement9 joursEntre émission et paiement');
      await page.evaluate(() => document.querySelector('main')?.scrollTo(0, 0));
      await screenshot(page, '71-statistics-year-without-payments');
    }
    await page.context().close();
  }
});
