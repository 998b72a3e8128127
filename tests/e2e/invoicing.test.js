// A quote invoiced in three steps from the quotes page: a deposit, a first progress invoice
// at 40 %, then the final invoice with a 5 % retention; the quote ends accepted.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { screenshot, signInThroughForm, startBrowser, startServer, todayUtc, dayOffset, waitForTitle, grantSeedNumber } from './harness.js';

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

async function waitForInvoice(client, sousType) {
  for (let i = 0; i < 100; i++) {
    const { data } = await client.from('factures').select('*').eq('sous_type', sousType);
    if (data && data.length > 0) return data;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`no ${sousType} invoice in the backend`);
}

const line = (id, description, prix) => ({
  id, type: 'ligne', description, quantite: 1, unite: 'forfait', prix_unitaire_ht: prix, taux_tva: 20, total_ht: prix, total_ttc: prix * 1.2,
});

test('invoice a quote by a deposit, a progress invoice and the final invoice with retention', async () => {
  const user = await srv.newUser('facturation');
  const c = user.client;
  await insert(c, 'profils', {
    id: user.id, nom: 'Bati Ouest', siret: '73282932000074', adresse: '1 quai de la Fosse', code_postal: '44000', ville: 'Nantes',
    escompte_defaut: "Pas d'escompte pour paiement anticipe", penalites_retard_defaut: '3 fois le taux legal', taux_acompte_defaut: 30,
  });
  const client = await insert(c, 'clients', {
    nom: 'Martin', entreprise: 'Toits Martin', email: 'contact@toits-martin.fr', adresse: '3 rue Kervegan', code_postal: '44000', ville: 'Nantes',
  });
  const devis = await insert(c, 'devis', {
    numero: 'D260001', client_id: client.id, titre: 'Extension', statut: 'envoye',
    lignes: [line('a', 'Gros oeuvre', 6000), line('b', 'Charpente', 4000)],
    sous_total_ht: 10000, total_tva: 2000, total_ttc: 12000, date_emission: todayUtc(), date_validite: dayOffset(30), acomptes: [],
  });

  const page = await browser.newPage();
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

  // Deposit: 30 % of the quote, finished in the invoice form.
  await page.getByRole('button', { name: 'Facturer ce devis' }).click();
  let dialog = page.getByRole('dialog').filter({ hasText: 'Parcours de facturation' });
  await dialog.getByRole('button', { name: /Facture d'acompte/ }).click();
  const form = page.getByRole('dialog').filter({ hasText: 'Convertir le devis D260001 en facture' });
  await form.getByText('Synthese facture').waitFor();
  await form.getByRole('button', { name: 'Creer la facture', exact: true }).click();
  const [deposit] = await waitForInvoice(c, 'acompte');
  assert.deepEqual(messages, []);
  assert.equal(deposit.statut, 'emise');
  assert.equal(Number(deposit.sous_total_ht), 3000);
  assert.equal(Number(deposit.total_ttc), 3600);
  assert.equal(deposit.devis_id, devis.id);
  assert.match(deposit.lignes[0].description, /^Acompte de 30%/);
  for (let i = 0; i < 50; i++) {
    const { data } = await c.from('devis').select('statut').eq('id', devis.id).single();
    if (data.statut === 'accepte') break;
    await new Promise((r) => setTimeout(r, 100));
  }
  const { data: accepted } = await c.from('devis').select('statut').eq('id', devis.id).single();
  assert.equal(accepted.statut, 'accepte');

  // Progress invoice n°1 at 40 % on every line, issued directly.
  await page.getByRole('button', { name: 'Nouvelle facturation (acompte / situation / finale)' }).click();
  dialog = page.getByRole('dialog').filter({ hasText: 'Parcours de facturation' });
  assert.equal(await dialog.getByRole('button', { name: /Facture d'acompte/ }).count(), 0);
  await dialog.getByRole('button', { name: /Facture de situation n°1/ }).click();
  const situation = page.getByRole('dialog').filter({ hasText: 'AVT PRÉCÉD.' });
  await situation.getByLabel('Avancement global').fill('40');
  await situation.getByRole('button', { name: 'Appliquer' }).click();
  await situation.getByText("Reprise de l'acompte").first().waitFor();
  await screenshot(page, 'situation-with-deposit-take-back');
  await situation.getByRole('button', { name: 'Créer la facture de situation n°1' }).click();
  const [progress] = await waitForInvoice(c, 'situation');
  assert.equal(progress.situation_numero, 1);
  // 40 % of the works (4,000.00 HT) less 40 % of the deposit taken back (1,200.00 HT, 1,440.00 TTC).
  assert.equal(Number(progress.sous_total_ht), 2800);
  assert.equal(Number(progress.total_ttc), 3360);
  assert.deepEqual(progress.lignes.slice(0, 2).map((l) => [l.source_ligne_id, l.avt_cumul, Number(l.total_ht)]), [['a', 40, 2400], ['b', 40, 1600]]);
  assert.match(progress.lignes[2].description, /^Reprise de l'acompte/);
  assert.deepEqual([Number(progress.lignes[2].total_ht), Number(progress.lignes[2].total_ttc), progress.lignes[2].est_deduction], [-1200, -1440, true]);

  // Final invoice: the quote minus the two invoices, with 5 % held back.
  await page.getByRole('button', { name: 'Nouvelle facturation (acompte / situation / finale)' }).click();
  dialog = page.getByRole('dialog').filter({ hasText: 'Parcours de facturation' });
  await dialog.getByRole('button', { name: /Facture finale/ }).click();
  const finalForm = page.getByRole('dialog').filter({ hasText: 'Convertir le devis D260001 en facture' });
  await finalForm.getByLabel('Retenue de garantie').check();
  await finalForm.getByText('Retenue 5%').first().waitFor();
  await screenshot(page, 'final-invoice-with-deductions');
  await finalForm.getByRole('button', { name: 'Creer la facture', exact: true }).click();
  const [final] = await waitForInvoice(c, 'finale');
  assert.deepEqual(messages, []);
  // 12,000.00 TTC less 3,600.00 and 3,360.00 already invoiced: the quote is billed exactly.
  assert.equal(Number(final.sous_total_ht), 4200);
  assert.equal(Number(final.total_ttc), 5040);
  const retenue = final.lignes.at(-1);
  assert.equal(retenue.est_retenue_garantie, true);
  assert.equal(Number(retenue.retenue_garantie_montant), 252);
  await page.getByRole('img', { name: 'Devis 100% facturé' }).or(page.getByTitle('Devis 100% facturé')).first().waitFor();
});
