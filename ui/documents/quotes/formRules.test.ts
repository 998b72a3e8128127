import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { computeLineTotals, dbCreateClient, dbSaveProfil, setSupabase, type Chantier, type Client, type Ligne } from '../../core';
import { startServer, type TestServer } from '../../core/testing/tolvaneServer';
import {
  faultyFields,
  initialFormValues,
  newAcompte,
  reviewQuote,
  saveDevisForm,
  saveRefusal,
  validityDays,
  withPercentage,
  type DevisFormValues,
} from './formRules';

const YY = String(new Date().getFullYear()).slice(-2);
const UUID = '3f2b8c1e-5a4d-4e6f-9a8b-1c2d3e4f5a6b';

function priced(id: string, over: Partial<Ligne> = {}): Ligne {
  const line = { id, type: 'ligne', description: `Pose ${id}`, quantite: 2, unite: 'u', prix_unitaire_ht: 250, taux_tva: 20, ...over } as Ligne;
  return { ...line, ...computeLineTotals(line) };
}

const form = (over: Partial<DevisFormValues> = {}): DevisFormValues => ({
  ...initialFormValues(null, null, '2026-05-04'),
  clientId: UUID,
  titre: 'Toiture',
  ...over,
});

describe('form values', () => {
  it('starts a new quote today with 30 days of validity and the profile terms', () => {
    const v = initialFormValues(null, { conditions_paiement_defaut: '30 jours', cgv_defaut: null } as never, '2026-12-15');
    expect(v).toMatchObject({ date_emission: '2026-12-15', date_validite: '2027-01-14', conditions_paiement: '30 jours', cgv: '', chantierMode: 'none' });
  });

  it('shows the validity in whole days, never below 0', () => {
    expect(validityDays('2026-03-01', '2026-03-06')).toBe(5);
    expect(validityDays('2026-03-06', '2026-03-01')).toBe(0);
    expect(validityDays('2026-03-28', '2026-04-02')).toBe(5);
  });

  it('prices a deposit on the current total and only reprices it when its percentage changes', () => {
    const a = newAcompte(1200);
    expect(a).toMatchObject({ label: 'Acompte a la commande', pourcentage: 30, montant_ttc: 360, statut: 'en_attente' });
    expect(withPercentage(a, '50', 2000).montant_ttc).toBe(1000);
    expect(withPercentage(a, 'abc', 2000)).toMatchObject({ pourcentage: 0, montant_ttc: 0 });
  });
});

describe('save refusals, in order', () => {
  it.each<[string, Partial<DevisFormValues>, boolean, string[], string | null]>([
    ['no client', { clientId: '', chantierMode: 'new', titre: '' }, true, ['x'], 'Selectionnez un client'],
    ['client id not a uuid', { clientId: 'abc', chantierMode: 'new', titre: '' }, false, ['x'],
      "Le client selectionne n'a pas un identifiant valide. Rechargez la page puis re-selectionnez le client."],
    ['new work site without a name', { chantierMode: 'new', titre: ' ', newChantierNom: '' }, false, ['x'],
      'Renseignez un objet de devis ou un nom de chantier.'],
    ['blocking list on the main button', {}, false, ['Objet du devis manquant.', 'Aucune ligne chiffree.'],
      'Impossible de valider le devis :\n\n- Objet du devis manquant.\n- Aucune ligne chiffree.'],
    ['blocking list on a draft', {}, true, ['Aucune ligne chiffree.'], null],
  ])('%s', (_name, over, draft, blocking, expected) => {
    expect(saveRefusal(form(over), draft, blocking)).toBe(expected);
  });

  it('marks the faulty fields the main button requires', () => {
    const deposit = { ...newAcompte(100), pourcentage: 120 };
    expect(faultyFields(form({ clientId: '', titre: '', acomptes: [deposit] }))).toEqual(['client', 'titre', 'acomptes']);
    expect(faultyFields(form({ lignes: [priced('a')] }))).toEqual([]);
  });

  it('blocks a validity before the issue date and lists score errors before check errors, without repeats', () => {
    const review = reviewQuote(form({ titre: '', date_validite: '2026-05-01' }), null, null, 20);
    expect(review.blocking[0]).toBe('Client non selectionne.');
    expect(review.blocking).toContain("La date de validite est anterieure a la date d'emission.");
    expect(new Set(review.blocking).size).toBe(review.blocking.length);
    expect(review.score).toBeLessThan(65);
  });
});

describe('saving against the backend', () => {
  let srv: TestServer;
  let client: Client;
  const created: Chantier[] = [];

  beforeAll(async () => {
    srv = await startServer();
    const user = await srv.newUser('quotes');
    setSupabase(user.client);
    await dbSaveProfil({ nom: 'Bati Ouest', siret: '73282932000074', adresse: '1 quai de la Fosse', code_postal: '44000', ville: 'Nantes' });
    client = await dbCreateClient({ nom: 'Durand', adresse: '3 rue Kervégan', code_postal: '44000', ville: 'Nantes', email: 'd@example.fr' });
  });
  afterAll(async () => {
    setSupabase(null);
    await srv?.stop();
  });

  it('saves a draft, then validates it with its definitive number, creating the work site on the way', async () => {
    const option = priced('o', { est_option: true, taux_tva: 0 });
    const values = form({ clientId: client.id, chantierMode: 'new', lignes: [priced('a'), { ...option, id: '' }] });
    const ctx = { existing: null, client, onChantierCreated: (c: Chantier) => created.push(c) };

    const draft = await saveDevisForm(values, { ...ctx, draft: true });
    expect(draft.statut).toBe('brouillon');
    expect(draft.numero).toMatch(/^BROUILLON-/);
    expect(draft).toMatchObject({ sous_total_ht: 500, total_tva: 100, total_ttc: 600 });
    expect(draft.lignes[1]!.id).not.toBe('');
    expect(draft.notes).toBe('TVA non applicable, article 293 B du CGI.');
    expect(created).toHaveLength(1);
    expect(created[0]!).toMatchObject({ nom: 'Toiture', budget_ht: 500, adresse: '3 rue Kervégan', description: 'Chantier cree depuis le devis "Toiture".' });
    expect(draft.chantier_id).toBe(created[0]!.id);

    const reopened = initialFormValues(draft, null, '2026-05-04');
    expect(reopened.chantierMode).toBe('existing');
    const valid = await saveDevisForm(reopened, { ...ctx, existing: draft, draft: false });
    expect(valid.id).toBe(draft.id);
    expect(valid.statut).toBe('cree');
    expect(valid.numero).toBe(`D${YY}1`);
    expect(valid.notes).toBe('TVA non applicable, article 293 B du CGI.');

    const edited = await saveDevisForm({ ...reopened, titre: 'Toiture et zinc' }, { ...ctx, existing: { ...valid, statut: 'envoye' }, draft: false });
    expect(edited).toMatchObject({ numero: `D${YY}1`, statut: 'envoye', titre: 'Toiture et zinc' });
  });

  it('creates a new quote as created and numbered at once', async () => {
    const d = await saveDevisForm(form({ clientId: client.id, lignes: [priced('b')] }), {
      existing: null, client, draft: false, onChantierCreated: () => {},
    });
    expect(d).toMatchObject({ statut: 'cree', numero: `D${YY}2`, chantier_id: null });
  });
});
