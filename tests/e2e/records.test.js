// The client book and the work sites: cards, search, detail figures where a cancelled invoice and its
// credit note leave no trace, creation, the two exports, deletions the server refuses while documents
// point at the record (the reason in French, nothing lost), budget overrun and the follow-up per quote.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import { after, before, test } from 'node:test';
import { dayOffset, screenshot, signInThroughForm, startBrowser, startServer, waitForTitle, grantSeedNumber } from './harness.js';

const axeSource = fs.readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
const RULES = ['color-contrast', 'label', 'button-name', 'link-name', 'select-name', 'input-button-name', 'image-alt', 'aria-input-field-name', 'aria-toggle-field-name', 'aria-command-name'];

let srv;
let browser;
let user;
const plain = (t) => (t ?? '').replace(/\s+/g, ' ').trim();

before(async () => {
  srv = await startServer();
  browser = await startBrowser();
  user = await srv.newUser('fiches');
  const c = user.client;
  const insert = async (table, row) => {
    await grantSeedNumber(c, table, row);
    const { data, error } = await c.from(table).insert(row).select().single();
    if (error) throw new Error(`${table}: ${error.message}`);
    return data;
  };
  await insert('profils', { id: user.id, nom: 'Bati Ouest', siret: '73282932000074', adresse: '1 quai de la Fosse', code_postal: '44000', ville: 'Nantes' });
  const martin = await insert('clients', { nom: 'Martin', entreprise: 'Toits Martin', email: 'contact@toits-martin.fr', telephone: '02 40 00 00 00', code_postal: '44000', ville: 'Nantes' });
  await insert('clients', { nom: 'Durand', prenom: 'Léa', email: 'lea@exemple.fr', ville: 'Rennes' });
  const site = await insert('chantiers', { nom: 'Rénovation cuisine', client_id: martin.id, adresse: '3 rue Kervegan, Nantes', statut: 'en_cours', date_debut: '2026-01-05', date_fin_prevue: '2026-02-04', budget_ht: 1000, depenses_ht: 1200 });
  const ligne = (id, total, over = {}) => ({ id, type: 'ligne', description: `Poste ${id}`, quantite: 1, unite: 'u', prix_unitaire_ht: total, taux_tva: 20, total_ht: total, total_ttc: total * 1.2, cout_unitaire_ht: total / 2, ...over });
  const quote = await insert('devis', {
    numero: 'D260001', client_id: martin.id, chantier_id: site.id, titre: 'Cuisine complète', statut: 'accepte',
    lignes: [ligne('L1', 2000), ligne('L2', 1000)], sous_total_ht: 3000, total_tva: 600, total_ttc: 3600, date_emission: dayOffset(-20), date_validite: dayOffset(10),
  });
  const money = (ht) => ({ sous_total_ht: ht, total_tva: ht * 0.2, total_ttc: ht * 1.2 });
  await insert('factures', {
    numero: 'F260001', client_id: martin.id, chantier_id: site.id, devis_id: quote.id, sous_type: 'situation', situation_numero: 1, titre: 'Situation 1', statut: 'payee',
    lignes: [ligne('S1', 1000, { source_ligne_id: 'L1', avt_cumul: 50 })], ...money(1000), date_emission: dayOffset(-10), date_echeance: dayOffset(20), date_paiement: dayOffset(-5),
  });
  const wrong = await insert('factures', {
    numero: 'F260002', client_id: martin.id, chantier_id: site.id, devis_id: quote.id, sous_type: 'finale', titre: 'Finale erronée', statut: 'emise',
    lignes: [ligne('F1', 2000)], ...money(2000), date_emission: dayOffset(-3), date_echeance: dayOffset(27),
  });
  const credit = wrong.lignes.map((l) => ({ ...l, quantite: -1, total_ht: -l.total_ht, total_ttc: -l.total_ttc }));
  await grantSeedNumber(c, 'factures', { numero: 'AV260001', avoir_de: wrong.id });
  const { error } = await c.rpc('creer_avoir_facture', { p_facture_id: wrong.id, p_numero: 'AV260001', p_lignes: credit, p_emetteur_snapshot: null });
  if (error) throw new Error(`credit note: ${error.message}`);
});
after(async () => {
  await browser?.close();
  await srv?.stop();
});

async function signedIn(path, title, options = {}) {
  const page = await browser.newPage({ acceptDownloads: true, ...options });
  const alerts = [];
  page.on('dialog', (d) => {
    alerts.push(d.message());
    void d.accept();
  });
  await page.goto(srv.url + '/');
  await signInThroughForm(page, user.email, user.password);
  await waitForTitle(page, 'Tableau de bord');
  await page.goto(srv.url + path);
  await waitForTitle(page, title);
  return { page, alerts };
}

async function downloaded(page, click) {
  const [download] = await Promise.all([page.waitForEvent('download'), click()]);
  return { name: download.suggestedFilename(), text: fs.readFileSync(await download.path(), 'utf8') };
}

async function waitForAlert(alerts, n) {
  for (let i = 0; i < 100 && alerts.length < n; i++) await new Promise((r) => setTimeout(r, 50));
  return alerts[n - 1];
}

test('clients: cards, search, detail, creation, exports and a refused deletion', async () => {
  const { page, alerts } = await signedIn('/clients', 'Clients');
  const heading = page.locator('main h1');
  await page.getByRole('article', { name: 'Toits Martin' }).waitFor();
  assert.equal(plain(await heading.textContent()), '2 clients');
  // The paid progress invoice only: the cancelled final and its credit note leave no trace.
  const martin = page.getByRole('article', { name: 'Toits Martin' });
  assert.match(plain(await martin.textContent()), /Devis1Fact\.1CA1 200,00 €/);
  await screenshot(page, '60-clients-grid');

  const search = page.getByPlaceholder('Rechercher un client...');
  await search.fill('léa');
  await page.getByText('Aucun résultat', { exact: true }).waitFor();
  await search.fill('rennes');
  await page.getByRole('article', { name: 'Léa Durand' }).waitFor();
  assert.equal(await page.getByRole('article').count(), 1);
  await search.fill('');

  await page.getByRole('button', { name: 'Nouveau client' }).click();
  const form = page.getByRole('dialog');
  await form.getByPlaceholder('Martin', { exact: true }).fill('Bernard');
  await form.getByPlaceholder('Jean', { exact: true }).fill('Paul');
  await form.getByRole('button', { name: /r[ée]er le client/i }).click();
  await page.getByRole('article', { name: 'Paul Bernard' }).waitFor();
  assert.equal(plain(await heading.textContent()), '3 clients');

  const csv = await downloaded(page, () => page.getByRole('button', { name: 'Export CSV' }).click());
  assert.equal(csv.name, 'brelane-clients.csv');
  const lines = csv.text.split('\n');
  assert.equal(lines.length, 4);
  assert.ok(lines[0].startsWith('\uFEFF"Type";"Raison sociale";"Prenom";"Nom"'));
  assert.ok(lines.includes('"Societe";"Toits Martin";"";"Martin";"contact@toits-martin.fr";"02 40 00 00 00";"";"44000";"Nantes";"";"";"";"";"";""'));

  await martin.click();
  const detail = page.getByRole('dialog');
  await detail.getByText('Factures (1)').waitFor();
  assert.match(plain(await detail.textContent()), /CA encaissé1 200,00 €En attente0,00 €Devis acceptés1 \/ 1/);
  await screenshot(page, '61-client-detail');
  const file = await downloaded(page, () => detail.getByRole('button', { name: 'Exporter' }).click());
  assert.match(file.name, /^brelane-dossier-client-toits-martin-\d{4}-\d{2}-\d{2}\.json$/);
  const dossier = JSON.parse(file.text);
  assert.deepEqual(Object.keys(dossier), ['app', 'type', 'version', 'exported_at', 'client', 'devis', 'factures', 'chantiers', 'totaux']);
  assert.equal(dossier.app, 'BRELANE');
  assert.ok(Math.abs(Date.parse(dossier.exported_at) - Date.now()) < 60000);
  assert.equal(dossier.totaux.nb_factures, 3);
  assert.equal(dossier.totaux.total_facture_ttc, 1200);
  assert.equal(dossier.chantiers.length, 1);
  await detail.getByRole('button', { name: 'Fermer' }).click();

  // The server keeps a client that documents point at; the page says why in French and keeps it.
  await martin.hover();
  await martin.getByRole('button', { name: 'Supprimer' }).click();
  const confirm = page.getByRole('dialog');
  await confirm.getByText('Supprimer Toits Martin ?').waitFor();
  await confirm.getByRole('button', { name: 'Supprimer' }).click();
  assert.match(await waitForAlert(alerts, 1), /^Erreur suppression client : ce client est lié à des (devis|factures|chantiers)\. Conservez le client pour garder l'historique\.$/);
  await confirm.getByRole('button', { name: 'Annuler' }).click();
  await page.getByRole('article', { name: 'Paul Bernard' }).hover();
  await page.getByRole('article', { name: 'Paul Bernard' }).getByRole('button', { name: 'Supprimer' }).click();
  await page.getByRole('dialog').getByRole('button', { name: 'Supprimer' }).click();
  await page.getByRole('article', { name: 'Paul Bernard' }).waitFor({ state: 'detached' });
  assert.equal(plain(await heading.textContent()), '2 clients');
  await page.reload();
  await page.getByRole('article', { name: 'Toits Martin' }).waitFor();
  assert.equal(await page.getByRole('article').count(), 2);
  await page.context().close();
});

test('work sites: overrun budget, follow-up per quote, creation, edit and a refused deletion', async () => {
  const { page, alerts } = await signedIn('/chantiers', 'Chantiers');
  const heading = page.locator('main h1');
  const site = page.getByRole('article', { name: 'Rénovation cuisine' });
  await site.waitFor();
  assert.equal(plain(await heading.textContent()), '1 chantier');
  await page.getByText('En cours : 1').waitFor();
  // Sold 3,000 with a planned cost of 1,500; invoiced 1,000 (the cancelled final counts as zero); spent 120 % of the budget.
  assert.match(plain(await site.textContent()), /Vendu3 000,00 €Facture1 000,00 €Marge50%Budget HT1 000,00 €Dépensé : 1 200,00 €⚠ 100%/);

  await site.click();
  const detail = page.getByRole('dialog');
  await detail.getByText('⚠ Dépassement : 100% du budget').waitFor();
  const text = plain(await detail.textContent());
  assert.match(text, /5 janv\. 2026 → 4 févr\. 2026 \(30j\)/);
  assert.match(text, /Facturé TTC1 200,00 €Encaissé TTC1 200,00 €Reste a facturer HT2 000,00 €/);
  assert.match(text, /1 situationFinale a faire/);
  assert.match(text, /F260001 - Situation n°1/);
  assert.match(text, /Prochaine situation n°2 possible\./);
  await screenshot(page, '62-chantier-detail');
  await detail.getByRole('button', { name: 'Fermer' }).click();

  await page.getByRole('button', { name: 'Nouveau chantier' }).click();
  let form = page.getByRole('dialog');
  await form.getByLabel('Nom du chantier *').fill('Terrasse');
  await form.getByRole('button', { name: 'Créer le chantier' }).click();
  assert.equal(await waitForAlert(alerts, 1), 'Sélectionnez un client');
  await form.getByLabel('Client *').selectOption({ label: 'Léa Durand' });
  await form.getByLabel('Budget HT (€)').fill('5000');
  await form.getByRole('button', { name: 'Créer le chantier' }).click();
  const terrasse = page.getByRole('article', { name: 'Terrasse' });
  await terrasse.waitFor();
  assert.equal(plain(await heading.textContent()), '2 chantiers');

  // Edit: running now, budget cleared.
  await terrasse.hover();
  await terrasse.getByRole('button', { name: 'Modifier' }).click();
  form = page.getByRole('dialog');
  await form.getByLabel('Statut').selectOption({ label: 'En cours' });
  await form.getByLabel('Budget HT (€)').fill('');
  await form.getByRole('button', { name: 'Enregistrer' }).click();
  await page.getByText('En cours : 2').waitFor();
  assert.doesNotMatch(plain(await terrasse.textContent()), /Budget HT/);
  const { data: stored } = await user.client.from('chantiers').select('*').eq('nom', 'Terrasse').single();
  assert.equal(stored.budget_ht, null);
  assert.equal(stored.statut, 'en_cours');
  await page.getByRole('button', { name: 'Suspendu (0)' }).click();
  await page.getByText('Aucun chantier', { exact: true }).waitFor();
  await page.getByRole('button', { name: 'Tous (2)' }).click();
  await screenshot(page, '63-chantiers-list');

  await site.hover();
  await site.getByRole('button', { name: 'Supprimer' }).click();
  await page.getByRole('dialog').getByRole('button', { name: 'Supprimer' }).click();
  assert.match(await waitForAlert(alerts, 2), /^Erreur suppression chantier : des (devis|factures) y sont rattachés\. Conservez le chantier pour l'historique\.$/);
  await page.getByRole('dialog').getByRole('button', { name: 'Annuler' }).click();
  await terrasse.hover();
  await terrasse.getByRole('button', { name: 'Supprimer' }).click();
  await page.getByRole('dialog').getByRole('button', { name: 'Supprimer' }).click();
  await terrasse.waitFor({ state: 'detached' });
  assert.equal(plain(await heading.textContent()), '1 chantier');
  await page.context().close();
});

for (const theme of ['light', 'dark']) {
  test(`no contrast or naming fault on the clients and work-site pages and their details, ${theme} theme`, async () => {
    const { page } = await signedIn('/clients', 'Clients');
    await page.evaluate((t) => localStorage.setItem('theme', t), theme);
    const found = [];
    const check = async (where) => {
      await page.evaluate(axeSource);
      const v = await page.evaluate(async (rules) => {
        const result = await window.axe.run(document, { runOnly: { type: 'rule', values: rules }, resultTypes: ['violations'] });
        return result.violations.map((x) => `${x.id}: ${x.nodes.map((n) => `${n.target.join(' ')} (${n.failureSummary.replace(/\s+/g, ' ').slice(0, 160)})`).join(' | ')}`);
      }, RULES);
      for (const x of v) found.push(`${where}: ${x}`);
    };
    for (const [path, title, card] of [['/clients', 'Clients', 'Toits Martin'], ['/chantiers', 'Chantiers', 'Rénovation cuisine']]) {
      await page.goto(srv.url + path);
      await waitForTitle(page, title);
      const article = page.getByRole('article', { name: card });
      await article.hover();
      await check(path);
      await screenshot(page, `64-${theme}${path.replace('/', '-')}`);
      await article.click();
      await page.getByRole('dialog').waitFor();
      await page.waitForTimeout(150);
      await check(`${path} detail`);
      await screenshot(page, `64-${theme}${path.replace('/', '-')}-detail`);
    }
    assert.deepEqual(found, []);
    await page.context().close();
  });
}
