// The dashboard after sign-in: a new account's welcome, then a busy account's attention
// boxes, payment reminder, month figures, revenue curve and newest documents, read by
// axe-core in both themes.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { axeViolations, dayOffset, screenshot, signInThroughForm, startBrowser, startServer, todayUtc, waitForTitle, grantSeedNumber } from './harness.js';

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


async function signedIn(user, theme = 'light') {
  const page = await browser.newPage();
  await page.addInitScript((t) => localStorage.setItem('theme', t), theme);
  await page.goto(srv.url + '/');
  await signInThroughForm(page, user.email, user.password);
  await waitForTitle(page, 'Tableau de bord');
  return page;
}

const card = (page, title) => page.locator('main h3', { hasText: new RegExp(`^${title}$`) }).locator('xpath=../..');

test('a new account: the welcome, six cards at zero, empty lists and no chart', async () => {
  const user = await srv.newUser('accueil');
  const page = await signedIn(user);
  await page.getByRole('heading', { name: 'Bienvenue sur BRELANE' }).waitFor();
  assert.equal(await page.getByRole('link', { name: 'Ajouter un client' }).getAttribute('href'), '/clients');
  for (const [title, value] of [
    ['CA ce mois', '0,00 €'],
    ['Devis en attente', '0'],
    ['À encaisser', '0,00 €'],
    ['TVA à payer', '0,00 €'],
    ['Chantiers actifs', '0'],
  ])
    assert.match(plain(await card(page, title).textContent()), new RegExp(`${title}${value}`));
  await page.getByText("Aucun devis pour l'instant").waitFor();
  await page.getByText("Aucune facture pour l'instant").waitFor();
  assert.equal(await page.getByText("Évolution du chiffre d'affaires").count(), 0);
  assert.equal(await page.getByText('quelques actions recommandées').count(), 0);
  await screenshot(page, '60-dashboard-new-account');
  await page.context().close();
});

test('a busy account: attention boxes, reminder, month figures and curve, in both themes', async () => {
  const user = await srv.newUser('tableau');
  const c = user.client;
  await insert(c, 'profils', { id: user.id, nom: 'Bati Ouest', siret: '73282932000074', adresse: '1 quai de la Fosse', code_postal: '44000', ville: 'Nantes' });
  const martin = await insert(c, 'clients', { nom: 'Martin', entreprise: 'Toits Martin', email: 'contact@toits-martin.fr', ville: 'Nantes' });
  const durand = await insert(c, 'clients', { nom: 'Durand', prenom: 'Léa', ville: 'Rezé' });
  const ligne = { id: 'l1', type: 'ligne', description: 'Pose', quantite: 1, unite: 'u', prix_unitaire_ht: 1000, taux_tva: 20, total_ht: 1000, total_ttc: 1200 };
  const doc = { lignes: [ligne], sous_total_ht: 1000, total_tva: 200, total_ttc: 1200 };
  const month = todayUtc().slice(0, 7);
  const lastMonth = new Date(`${month}-01T00:00:00Z`);
  lastMonth.setUTCMonth(lastMonth.getUTCMonth() - 1);
  const last = lastMonth.toISOString().slice(0, 10);
  const invoice = (numero, client, over) =>
    insert(c, 'factures', { numero, client_id: client.id, titre: `Travaux ${numero}`, statut: 'emise', ...doc, date_emission: dayOffset(-40), date_echeance: dayOffset(20), ...over });
  // Four overdue: the one without an e-mail address is the latest, so it shows among the first three.
  await invoice('F-R40', martin, { statut: 'en_retard', date_echeance: dayOffset(-40) });
  await invoice('F-R30', martin, { statut: 'en_retard', date_echeance: dayOffset(-30) });
  await invoice('F-R20', durand, { statut: 'en_retard', date_echeance: dayOffset(-20) });
  await invoice('F-R10', martin, { statut: 'en_retard', date_echeance: dayOffset(-10) });
  await invoice('F-J1', martin, { date_echeance: todayUtc() });
  await invoice('F-J8', martin, { date_echeance: dayOffset(8) });
  // 1,200 collected this month against 800 last month: +50 %.
  await invoice('F-P1', martin, { statut: 'payee', date_emission: `${month}-01`, date_paiement: `${month}-01` });
  await invoice('F-P2', durand, { statut: 'payee', ...{ sous_total_ht: 666.67, total_tva: 133.33, total_ttc: 800 }, date_emission: last, date_paiement: last });
  await insert(c, 'devis', { numero: 'D-EXP', client_id: martin.id, titre: 'Toiture', statut: 'envoye', ...doc, date_emission: dayOffset(-25), date_validite: todayUtc() });
  await insert(c, 'achats', { fournisseur: 'Negoce', date_facture: `${month}-01`, montant_ht: 400, taux_tva: 20, montant_tva: 80, montant_ttc: 480, tva_deductible: true, statut: 'comptabilise' });
  await insert(c, 'chantiers', { nom: 'Maison Martin', client_id: martin.id, statut: 'en_cours' });

  for (const theme of ['light', 'dark']) {
    const page = await signedIn(user, theme);
    const overdue = page.getByRole('region', { name: '4 factures en retard de paiement' });
    await overdue.waitFor();
    assert.deepEqual(
      (await overdue.locator("li").allInnerTexts()).map(plain),
      ['F-R40 Toits Martin 1 200,00 € 40j de retard Relancer', 'F-R30 Toits Martin 1 200,00 € 30j de retard Relancer', 'F-R20 Léa Durand 1 200,00 € 20j de retard', '+ 1 autre(s)'],
    );
    const dueSoon = page.getByRole('region', { name: '1 facture à encaisser dans moins de 7 jours' });
    assert.equal(plain(await dueSoon.locator("li").innerText()), "F-J1 Toits Martin 1 200,00 € Aujourd'hui");
    const expiring = page.getByRole('region', { name: '1 devis expire dans moins de 7 jours' });
    assert.match(plain(await expiring.locator("li").innerText()), /D-EXP Toits Martin 1 200,00 € Expire aujourd'hui/);
    assert.equal(await page.getByText('quelques actions recommandées').count(), 0);

    assert.equal(plain(await card(page, 'CA ce mois').textContent()), 'CA ce mois1 200,00 €+50% vs mois dernier');
    assert.equal(plain(await card(page, 'Résultat HT estimé').textContent()), 'Résultat HT estimé600,00 €1 000,00 € CA HT - 400,00 € achats HT60% de marge');
    // Six issued, overdue or due: 7,200 to cash.
    assert.equal(plain(await card(page, 'À encaisser').textContent()), 'À encaisser7 200,00 €6 facture(s) émise(s)4 en retard');
    assert.equal(plain(await card(page, 'TVA à payer').textContent()), 'TVA à payer120,00 €200,00 € collectée · 80,00 € déductible1 vente(s), 1 achat(s)');
    assert.equal(plain(await card(page, 'Devis en attente').textContent()), 'Devis en attente1En attente de réponse client');
    assert.equal(plain(await card(page, 'Chantiers actifs').textContent()), 'Chantiers actifs1En cours actuellement');

    const curve = page.getByRole('region', { name: "Évolution du chiffre d'affaires" });
    await curve.getByText('1 200,00 € ce mois').waitFor();
    const monthName = new Intl.DateTimeFormat('fr-FR', { month: 'short', timeZone: 'UTC' }).format(new Date(`${month}-01T00:00:00Z`));
    const ticks = (await curve.locator('.recharts-xAxis-tick-labels .recharts-cartesian-axis-tick-value').allTextContents()).map(plain);
    assert.equal(ticks.length, 6);
    assert.equal(ticks[5], monthName);
    assert.ok((await curve.locator('.recharts-yAxis-tick-labels').textContent()).includes('k€'));

    const recent = page.getByRole('region', { name: 'Factures récentes' });
    assert.equal(await recent.locator('li').count(), 5);
    await screenshot(page, `61-dashboard-${theme}`);
    assert.deepEqual(await axeViolations(page, RULES), []);
    await curve.scrollIntoViewIfNeeded();
    await screenshot(page, `61-dashboard-${theme}-curve`);

    if (theme === 'light') {
      // The reminder: the e-mail dialog, addressed to the client, the amount in French.
      await overdue.locator('li', { hasText: 'F-R40' }).getByTitle('Relancer par email').click();
      const mail = page.getByRole('dialog', { name: 'Envoi par email' });
      assert.equal(await mail.getByPlaceholder('client@exemple.fr').inputValue(), 'contact@toits-martin.fr');
      assert.match(await mail.getByPlaceholder('Corps du message…').inputValue(), /facture F-R40 d'un montant de 1\u202f200,00\u00a0€ TTC\./);
      await mail.getByText(/PDF prêt/).waitFor();
      await screenshot(page, '62-dashboard-reminder');
      await mail.getByRole('button', { name: 'Annuler' }).click();
      await mail.waitFor({ state: 'detached' });
      await card(page, 'À encaisser').click();
      await waitForTitle(page, 'Factures');
    }
    await page.context().close();
  }
});
