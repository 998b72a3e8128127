import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { setSupabase } from './backend';
import { dbCreateClient } from './dbClients';
import { dbGetCompteur } from './dbCounters';
import { dbCreateDevis, dbDeleteDevis, dbGetDevis, dbUpdateDevis } from './dbDevis';
import {
  creditLines,
  dbCreateFacture,
  dbCreerAvoir,
  dbDeleteFacture,
  dbGetFactures,
  dbUpdateFacture,
} from './dbFactures';
import { dbSaveProfil } from './dbProfil';
import { computeDocumentTotals, computeLineTotals } from './lines';
import type { Client, Devis, Facture, Ligne } from './records';
import { startServer, type TestServer, type TestUser } from './testing/tolvaneServer';

const DRAFT = /^BROUILLON-[0-9A-Z]+-[0-9A-Z]{5}$/;
const YY = String(new Date().getFullYear()).slice(-2);
const YEAR = new Date().getFullYear();

function priced(id: string, over: Partial<Ligne> = {}): Ligne {
  const line = { id, type: 'ligne', description: `Ligne ${id}`, quantite: 1, unite: 'u', prix_unitaire_ht: 100, taux_tva: 20, ...over } as Ligne;
  return { ...line, ...computeLineTotals(line) };
}

function documentOf(lignes: Ligne[]) {
  return { lignes, ...computeDocumentTotals(lignes) };
}

let srv: TestServer;
let user: TestUser;
let client: Client;

beforeAll(async () => {
  srv = await startServer();
  user = await srv.newUser('docs');
  setSupabase(user.client);
  await dbSaveProfil({ nom: 'Bati Ouest', siret: '73282932000074', adresse: '1 quai de la Fosse', code_postal: '44000', ville: 'Nantes' });
  client = await dbCreateClient({ nom: 'Durand', ville: 'Nantes' });
});
afterAll(async () => {
  setSupabase(null);
  await srv?.stop();
});
beforeEach(() => {
  localStorage.clear();
  setSupabase(user.client);
});

/** Rows inserted straight into a table, to take numbers before the layer does (invoices as imports). */
async function occupy(table: 'devis' | 'factures', numeros: string[]) {
  const rows = numeros.map((numero) => ({ numero, statut: table === 'devis' ? 'cree' : 'importee', client_id: client.id, titre: 'occupe' }));
  const { error } = await user.client.from(table).insert(rows);
  if (error) throw error;
}

async function storedFacture(id: string): Promise<Record<string, unknown>> {
  const { data, error } = await user.client.from('factures').select('*').eq('id', id).single();
  if (error) throw error;
  return data as Record<string, unknown>;
}

describe('quotes', () => {
  const base = (over: Partial<Devis> = {}): Partial<Devis> => ({
    client_id: client.id,
    titre: 'Salle de bains',
    ...documentOf([priced('a'), priced('b', { quantite: 2, prix_unitaire_ht: 12.5, taux_tva: 10 })]),
    date_emission: '2026-03-01',
    date_validite: '2026-04-01',
    ...over,
  });

  it('a draft gets a draft number and no snapshot, and leaves the counter alone', async () => {
    const before = await dbGetCompteur(`devis:${YEAR}`);
    const d = await dbCreateDevis(base());
    expect(d.statut).toBe('brouillon');
    expect(d.numero).toMatch(DRAFT);
    expect(d.emetteur_snapshot).toBeNull();
    expect(d.acomptes).toEqual([]);
    expect(d.conditions_paiement).toBeNull();
    expect(d.sous_total_ht).toBe(125);
    expect(d.total_ttc).toBe(147.5);
    expect(await dbGetCompteur(`devis:${YEAR}`)).toBe(before);
  });

  it('refuses ids that are not UUIDs before any request', async () => {
    const before = (await dbGetDevis()).length;
    await expect(dbCreateDevis(base({ client_id: 'abc' }))).rejects.toThrow(
      "Client invalide. Rechargez la page puis selectionnez a nouveau l'element.",
    );
    await expect(dbCreateDevis(base({ chantier_id: 'chantier-1' }))).rejects.toThrow(
      "Chantier invalide. Rechargez la page puis selectionnez a nouveau l'element.",
    );
    await expect(dbUpdateDevis({ ...base({ client_id: '' }), id: client.id })).rejects.toThrow('Client invalide.');
    expect((await dbGetDevis()).length).toBe(before);
  });

  it('a quote created issued is numbered and freezes the profile', async () => {
    const before = await dbGetCompteur(`devis:${YEAR}`);
    const d = await dbCreateDevis(base({ statut: 'cree' }));
    expect(d.numero).toBe(`D${YY}${before + 1}`);
    expect(d.emetteur_snapshot).toMatchObject({ nom: 'Bati Ouest', siret: '73282932000074', ville: 'Nantes' });
    expect(await dbGetCompteur(`devis:${YEAR}`)).toBe(before + 1);
  });

  it('validating a draft gives it the next number once, and the snapshot of that moment', async () => {
    const draft = await dbCreateDevis(base());
    const kept = await dbUpdateDevis({ ...draft, titre: 'Toujours brouillon', numero: draft.numero });
    expect(kept.numero).toBe(draft.numero);
    expect(kept.emetteur_snapshot).toBeNull();

    const before = await dbGetCompteur(`devis:${YEAR}`);
    const sent = await dbUpdateDevis({ ...kept, statut: 'envoye' });
    expect(sent.numero).toBe(`D${YY}${before + 1}`);
    expect(sent.emetteur_snapshot?.nom).toBe('Bati Ouest');

    await dbSaveProfil({ nom: 'Bati Ouest Renove', siret: '73282932000074' });
    const accepted = await dbUpdateDevis({ ...sent, statut: 'accepte', numero: 'D-AUTRE-99', emetteur_snapshot: null });
    expect(accepted.numero).toBe(sent.numero);
    expect(accepted.statut).toBe('accepte');
    expect(accepted.emetteur_snapshot?.nom).toBe('Bati Ouest');
    expect(await dbGetCompteur(`devis:${YEAR}`)).toBe(before + 1);
    await dbSaveProfil({ nom: 'Bati Ouest', siret: '73282932000074', adresse: '1 quai de la Fosse', code_postal: '44000', ville: 'Nantes' });
  });

  it('an update without a status keeps the stored one, and absent texts are cleared', async () => {
    for (const statut of ['brouillon', 'envoye'] as const) {
      const made = await dbCreateDevis(base({ statut, conditions_paiement: '30 jours', notes: 'Accès par la cour' }));
      const before = await dbGetCompteur(`devis:${YEAR}`);
      const { statut: _, conditions_paiement: __, notes: ___, ...rest } = made;
      const updated = await dbUpdateDevis({ ...rest, titre: 'Retouché' });
      expect(updated).toMatchObject({ statut, numero: made.numero, titre: 'Retouché', conditions_paiement: null, notes: null });
      expect(await dbGetCompteur(`devis:${YEAR}`)).toBe(before);
    }
  });

  it('takes a new number when the first two are taken, advancing the counter each time', async () => {
    const n = await dbGetCompteur(`devis:${YEAR}`);
    await occupy('devis', [`D${YY}${n + 1}`, `D${YY}${n + 2}`]);
    const d = await dbCreateDevis(base({ statut: 'cree' }));
    expect(d.numero).toBe(`D${YY}${n + 3}`);
    expect(await dbGetCompteur(`devis:${YEAR}`)).toBe(n + 3);
  });

  it('is given a number past those already taken, however many', async () => {
    const n = await dbGetCompteur(`devis:${YEAR}`);
    await occupy('devis', [`D${YY}${n + 1}`, `D${YY}${n + 2}`, `D${YY}${n + 3}`]);
    expect((await dbCreateDevis(base({ statut: 'cree' }))).numero).toBe(`D${YY}${n + 4}`);
    expect(await dbGetCompteur(`devis:${YEAR}`)).toBe(n + 4);
  });

  it('gives up with the duplicate error after three attempts', async () => {
    // Settings of this device the backend does not know yet: it cannot see the clashes coming.
    localStorage.setItem('numbering_devis', JSON.stringify({ prefix: 'D', pattern: '{PREFIX}-{#}', period: 'yearly' }));
    const n = await dbGetCompteur(`devis:${YEAR}`);
    await occupy('devis', [`D-${n + 1}`, `D-${n + 2}`, `D-${n + 3}`]);
    const count = (await dbGetDevis()).length;
    await expect(dbCreateDevis(base({ statut: 'cree' }))).rejects.toMatchObject({ code: '23505' });
    expect(await dbGetCompteur(`devis:${YEAR}`)).toBe(n + 3);
    expect((await dbGetDevis()).length).toBe(count);
  });

  it('lists quotes newest first and deletes any of them', async () => {
    const older = await dbCreateDevis(base({ titre: 'Ancien' }));
    const newer = await dbCreateDevis(base({ titre: 'Recent', statut: 'cree' }));
    const ids = (await dbGetDevis()).map((d) => d.id);
    expect(ids.indexOf(newer.id)).toBeLessThan(ids.indexOf(older.id));
    await dbDeleteDevis(newer.id);
    expect((await dbGetDevis()).map((d) => d.id)).not.toContain(newer.id);
  });
});

describe('invoices', () => {
  const base = (over: Partial<Facture> = {}): Partial<Facture> => ({
    client_id: client.id,
    titre: 'Travaux cuisine',
    ...documentOf([priced('a', { quantite: 3, remise_value: 10 }), priced('b', { prix_unitaire_ht: 29.995 })]),
    date_emission: '2026-03-01',
    date_echeance: '2026-03-31',
    mode_paiement: 'Virement',
    ...over,
  });

  it('issues one invoice per form id, whatever the retries and double clicks', async () => {
    const before = await dbGetCompteur(`factures:${YEAR}`);
    const id = crypto.randomUUID();
    const [a, b] = await Promise.all([dbCreateFacture(base({ id })), dbCreateFacture(base({ id }))]);
    const retried = await dbCreateFacture(base({ id }));
    expect(a.id).toBe(id);
    expect(new Set([a.numero, b.numero, retried.numero]).size).toBe(1);
    const { count } = await user.client.from('factures').select('id', { count: 'exact', head: true }).eq('id', id);
    expect(count).toBe(1);
    // A retry after the invoice exists takes no number; a race may waste one, never issue twice.
    expect(await dbGetCompteur(`factures:${YEAR}`)).toBeLessThanOrEqual(before + 2);
    const quoteId = crypto.randomUUID();
    const q1 = await dbCreateDevis({ id: quoteId, client_id: client.id, titre: 'Une fois', ...documentOf([priced('a')]), statut: 'cree', date_emission: '2026-03-01', date_validite: '2026-04-01' });
    const q2 = await dbCreateDevis({ id: quoteId, client_id: client.id, titre: 'Une fois', ...documentOf([priced('a')]), statut: 'cree', date_emission: '2026-03-01', date_validite: '2026-04-01' });
    expect(q2.numero).toBe(q1.numero);
  });

  it('is issued and numbered by default, without the number of a draft quote', async () => {
    const before = await dbGetCompteur(`factures:${YEAR}`);
    const f = await dbCreateFacture(base({ devis_numero: 'BROUILLON-ABC-12345', facturx_generated: true }));
    expect(f.statut).toBe('emise');
    expect(f.numero).toBe(`F${YY}${before + 1}`);
    expect(f.devis_numero).toBeUndefined();
    expect(f.facturx_generated).toBe(false);
    expect(f.emetteur_snapshot?.nom).toBe('Bati Ouest');
    expect(f.sous_total_ht).toBe(300);
    expect(f.total_ttc).toBe(360);
  });

  it('a draft invoice keeps a draft number and the number of an issued quote', async () => {
    const before = await dbGetCompteur(`factures:${YEAR}`);
    const f = await dbCreateFacture(base({ statut: 'brouillon', devis_numero: 'D261' }));
    expect(f.numero).toMatch(DRAFT);
    expect(f.devis_numero).toBe('D261');
    expect(f.emetteur_snapshot).toBeNull();
    expect(await dbGetCompteur(`factures:${YEAR}`)).toBe(before);
  });

  it('retries on taken numbers, then reports the duplicate', async () => {
    let n = await dbGetCompteur(`factures:${YEAR}`);
    await occupy('factures', [`F${YY}${n + 1}`]);
    expect((await dbCreateFacture(base())).numero).toBe(`F${YY}${n + 2}`);
    n = await dbGetCompteur(`factures:${YEAR}`);
    localStorage.setItem('numbering_factures', JSON.stringify({ prefix: 'F', pattern: '{PREFIX}-{#}', period: 'yearly' }));
    await occupy('factures', [`F-${n + 1}`, `F-${n + 2}`, `F-${n + 3}`]);
    await expect(dbCreateFacture(base())).rejects.toMatchObject({ code: '23505' });
    expect(await dbGetCompteur(`factures:${YEAR}`)).toBe(n + 3);
  });

  it('updating an issued invoice changes only its life-cycle fields', async () => {
    const f = await dbCreateFacture(base());
    const before = await storedFacture(f.id);
    const attempt = await dbUpdateFacture({
      ...f,
      statut: 'brouillon',
      numero: 'F-AUTRE',
      titre: 'Autre objet',
      lignes: [priced('z', { prix_unitaire_ht: 1 })],
      sous_total_ht: 1,
      total_tva: 0.2,
      total_ttc: 1.2,
      date_emission: '2020-01-01',
      notes: 'changees',
      date_paiement: '2026-03-15',
      mode_paiement: 'Cheque',
    });
    const after = await storedFacture(f.id);
    const { updated_at: u1, date_paiement: p1, mode_paiement: m1, ...restBefore } = before;
    const { updated_at: u2, date_paiement: p2, mode_paiement: m2, ...restAfter } = after;
    expect(restAfter).toEqual(restBefore);
    expect([p1, m1, p2, m2]).toEqual([null, 'Virement', '2026-03-15', 'Cheque']);
    expect(u2).not.toBe(u1);
    expect(attempt.statut).toBe('emise');
    expect(attempt.numero).toBe(f.numero);
  });

  it('a payment is stored with its date and method, and cleared by a later update without them', async () => {
    const f = await dbCreateFacture(base());
    const paid = await dbUpdateFacture({ ...f, statut: 'payee', date_paiement: '2026-04-02', mode_paiement: 'Virement' });
    expect([paid.statut, paid.date_paiement, paid.mode_paiement]).toEqual(['payee', '2026-04-02', 'Virement']);
    const again = await dbUpdateFacture({ id: f.id, statut: 'envoyee' });
    expect([again.statut, again.date_paiement, again.mode_paiement]).toEqual(['envoyee', null, null]);
  });

  it('keeps the stored Chorus Pro fields when an update does not carry them', async () => {
    const f = await dbCreateFacture(base());
    await dbUpdateFacture({ ...f, chorus_status: 'integre', chorus_id_depot: 'DEP-1', chorus_date_envoi: '2026-03-02T10:00:00.000Z', pdp_status: 'depose' });
    const later = await dbUpdateFacture({ id: f.id, statut: 'en_retard', mode_paiement: 'Virement' });
    expect(later).toMatchObject({ statut: 'en_retard', chorus_status: 'integre', chorus_id_depot: 'DEP-1', pdp_status: 'depose' });
    expect(Date.parse(later.chorus_date_envoi ?? '')).toBe(Date.parse('2026-03-02T10:00:00.000Z'));
  });

  it('a draft invoice is edited freely, then numbered when issued', async () => {
    const draft = await dbCreateFacture(base({ statut: 'brouillon' }));
    const edited = await dbUpdateFacture({ ...draft, titre: 'Nouvel objet', ...documentOf([priced('c', { prix_unitaire_ht: 10 })]) });
    expect(edited).toMatchObject({ titre: 'Nouvel objet', numero: draft.numero, sous_total_ht: 10, total_ttc: 12, statut: 'brouillon' });
    const before = await dbGetCompteur(`factures:${YEAR}`);
    // Without a status the draft stays a draft and takes no number.
    const { statut: _, ...unstated } = edited;
    expect(await dbUpdateFacture({ ...unstated, titre: 'Sans statut' })).toMatchObject({ statut: 'brouillon', numero: draft.numero });
    expect(await dbGetCompteur(`factures:${YEAR}`)).toBe(before);
    const issued = await dbUpdateFacture({ ...edited, statut: 'emise' });
    expect(issued.numero).toBe(`F${YY}${before + 1}`);
    expect(issued.emetteur_snapshot?.nom).toBe('Bati Ouest');
    expect(issued.lignes.map((l) => l.id)).toEqual(['c']);
  });

  it('deletes only drafts that still carry a draft number', async () => {
    const draft = await dbCreateFacture(base({ statut: 'brouillon' }));
    await dbDeleteFacture(draft.id);
    expect((await dbGetFactures()).map((f) => f.id)).not.toContain(draft.id);

    const refused = 'Suppression interdite : seules les factures brouillon non emises peuvent etre supprimees.';
    const issued = await dbCreateFacture(base());
    await expect(dbDeleteFacture(issued.id)).rejects.toThrow(refused);
    const { data } = await user.client
      .from('factures')
      .insert({ client_id: client.id, statut: 'brouillon', numero: 'F-MANUEL-1', titre: 'x' })
      .select()
      .single();
    await expect(dbDeleteFacture(data!.id as string)).rejects.toThrow(refused);
    const ids = (await dbGetFactures()).map((f) => f.id);
    expect(ids).toContain(issued.id);
    expect(ids).toContain(data!.id);
  });
});

describe('creditLines', () => {
  it.each([
    ['a plain line', { quantite: 3, prix_unitaire_ht: 100, taux_tva: 20, total_ht: 300, total_ttc: 360 }, 3, -100, -300, -360],
    ['a 30 % deposit whose TTC is a share of the quote', { quantite: 1, prix_unitaire_ht: 3000, taux_tva: 20, total_ht: 3000, total_ttc: 3450 }, 1, -3000, -3000, -3450],
    ['a progress line at 40 % (totals are not quantity x price)', { quantite: 10, prix_unitaire_ht: 1000, taux_tva: 20, avt_actuel: 40, avt_cumul: 40, total_ht: 4000, total_ttc: 4800 }, 10, -1000, -4000, -4800],
    ['a deduction line is given back positive with the VAT it carried', { quantite: 1, prix_unitaire_ht: -3000, taux_tva: 20, est_deduction: true, total_ht: -3000, total_ttc: -3599.99 }, 1, 3000, 3000, 3599.99],
    ['a discounted line keeps its stored totals', { quantite: 3, prix_unitaire_ht: 100, taux_tva: 20, remise_value: 10, total_ht: 270, total_ttc: 324 }, 3, -100, -270, -324],
    ['a text entry', { type: 'texte', description: 'Nota' }, 1, 0, 0, 0],
  ])('%s', (_, given, quantite, prix, ht, ttc) => {
    const [credit] = creditLines([{ id: 'L1', description: 'Pose', unite: 'm2', quantite: 1, ...given } as unknown as Ligne]);
    expect(credit).toMatchObject({ id: 'L1-avoir', quantite, prix_unitaire_ht: prix, total_ht: ht, total_ttc: ttc });
    expect(credit!.unite).toBe('m2');
    expect(credit!.est_deduction).toBe((given as { est_deduction?: boolean }).est_deduction);
  });

  it('negates the amount held back on a retention line', () => {
    const [credit] = creditLines([{ id: 'retenue-garantie', description: 'Retenue de garantie 5%', quantite: 1, unite: 'forfait', prix_unitaire_ht: 0, taux_tva: 0, total_ht: 0, total_ttc: 0, est_retenue_garantie: true, retenue_garantie_taux: 5, retenue_garantie_montant: 230 }]);
    expect(credit).toMatchObject({ est_retenue_garantie: true, retenue_garantie_taux: 5, retenue_garantie_montant: -230, total_ttc: 0 });
  });

  it('mirrors every line of an invoice to the cent', () => {
    const lignes = [
      priced('a', { quantite: 3, prix_unitaire_ht: 0.335, taux_tva: 5.5 }),
      priced('b', { quantite: 7, prix_unitaire_ht: 14.285, taux_tva: 10, remise_value: 3 }),
      priced('c', { quantite: -1, prix_unitaire_ht: 1.005, taux_tva: 20 }),
    ];
    const credits = creditLines(lignes);
    credits.forEach((c, i) => {
      expect(c.total_ht).toBe(-lignes[i]!.total_ht);
      expect(c.total_ttc).toBe(-lignes[i]!.total_ttc);
    });
    const invoice = computeDocumentTotals(lignes);
    const credit = computeDocumentTotals(credits);
    expect(credit).toEqual({ sous_total_ht: -invoice.sous_total_ht, total_tva: -invoice.total_tva, total_ttc: -invoice.total_ttc });
  });
});

describe('credit notes', () => {
  const lignes = [
    { id: 's1', type: 'section', description: 'Cuisine' } as Ligne,
    priced('a', { quantite: 3, prix_unitaire_ht: 100, remise_value: 10 }),
    priced('b', { quantite: 1, prix_unitaire_ht: 33.333, taux_tva: 10 }),
    priced('c', { quantite: -1, prix_unitaire_ht: 50 }),
  ];

  async function issued(): Promise<Facture> {
    return dbCreateFacture({ client_id: client.id, titre: 'A annuler', ...documentOf(lignes), date_emission: '2026-03-01', date_echeance: '2026-03-31', mode_paiement: 'Virement' });
  }

  it('creates the numbered credit note and cancels the invoice in one call', async () => {
    const f = await issued();
    const before = await dbGetCompteur(`avoirs:${YEAR}`);
    const { avoir, facture } = await dbCreerAvoir(f);
    expect(avoir.numero).toBe(`AV${YY}${before + 1}`);
    expect(avoir.avoir_de).toBe(f.id);
    expect(avoir.lignes.map((l) => l.id)).toEqual(['s1-avoir', 'a-avoir', 'b-avoir', 'c-avoir']);
    // A section carries no total on the invoice, nor on its credit note.
    expect(avoir.lignes.map((l) => l.total_ht)).toEqual([undefined, -270, -33.33, 50]);
    expect(avoir.date_echeance || null).toBeNull();
    expect([avoir.sous_total_ht, avoir.total_tva, avoir.total_ttc]).toEqual([-f.sous_total_ht, -f.total_tva, -f.total_ttc]);
    expect(avoir.emetteur_snapshot?.nom).toBe('Bati Ouest');
    expect(facture).toMatchObject({ id: f.id, statut: 'annulee', annulee_par: avoir.id, numero: f.numero });
    expect(await dbGetCompteur(`avoirs:${YEAR}`)).toBe(before + 1);
  });

  it('takes the next credit-note number when one is taken', async () => {
    const f = await issued();
    const n = await dbGetCompteur(`avoirs:${YEAR}`);
    await occupy('factures', [`AV${YY}${n + 1}`]);
    const { avoir } = await dbCreerAvoir(f);
    expect(avoir.numero).toBe(`AV${YY}${n + 2}`);
  });

  it("raises the backend's refusal for a draft or an invoice already cancelled", async () => {
    const draft = await dbCreateFacture({ client_id: client.id, titre: 'Brouillon', ...documentOf(lignes), statut: 'brouillon' });
    await expect(dbCreerAvoir(draft)).rejects.toMatchObject({ code: expect.any(String), message: expect.stringMatching(/brouillon/i) });
    const f = await issued();
    await dbCreerAvoir(f);
    await expect(dbCreerAvoir(f)).rejects.toMatchObject({ message: expect.stringMatching(/annulee/i) });
  });
});
