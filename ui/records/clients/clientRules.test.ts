import { describe, expect, it } from 'vitest';
import type { Chantier, Client, Devis, Facture } from '../../core';
import { ledger, Q1, Q2 } from '../../core/testing/cancelledLedger';
import {
  clientsCsv,
  displayName,
  dossierClient,
  dossierFileName,
  figuresByClient,
  initials,
  searchClients,
  sortClients,
  sortName,
  type ClientSort,
} from './clientRules';

const client = (over: Partial<Client> & Pick<Client, 'id'>): Client => ({
  nom: '',
  prenom: null,
  entreprise: null,
  email: null,
  telephone: null,
  adresse: null,
  code_postal: null,
  ville: null,
  adresse_livraison: null,
  code_postal_livraison: null,
  ville_livraison: null,
  siret: null,
  tva_intracommunautaire: null,
  notes: null,
  created_at: '2026-01-01T00:00:00Z',
  updated_at: '2026-01-01T00:00:00Z',
  ...over,
});

describe('names and initials', () => {
  it.each([
    [{ entreprise: 'Bati Plus', nom: '' }, 'Bati Plus', 'Bati Plus', 'B'],
    [{ entreprise: '  ', prenom: 'Jean', nom: 'Martin' }, 'Jean Martin', 'Jean Martin', 'JM'],
    [{ prenom: null, nom: 'Martin' }, 'Martin', 'Martin', 'M'],
    [{ prenom: ' éric ', nom: '' }, 'éric', 'éric', 'É'],
    [{ nom: '' }, '-', '', '?'],
  ])('%o reads %s (sort name %s, initials %s)', (over, shown, sorted, letters) => {
    const c = client({ id: 'x', ...over });
    expect([displayName(c), sortName(c), initials(c)]).toEqual([shown, sorted, letters]);
  });
});

describe('search', () => {
  const book = [
    client({ id: 'a', nom: 'Martin', prenom: 'Zoé', ville: 'Nantes' }),
    client({ id: 'b', nom: 'Durand', entreprise: 'Toits DURAND', email: 'contact@toits.fr', telephone: '0611', siret: '5521' }),
  ];
  it.each([
    ['', ['a', 'b']],
    ['zoé', []], // a first name alone is not searched
    ['NANTES', ['a']],
    ['toits', ['b']],
    ['0611', []],
    ['5521', []],
    ['mart', ['a']],
  ])('"%s" lists %o', (term, ids) => {
    expect(searchClients(book, term).map((c) => c.id)).toEqual(ids);
  });
});

describe('figures and orders', () => {
  // c1 holds the cancelled ledger: only the deposit and the progress invoice remain, both paid.
  const book = [
    client({ id: 'c2', nom: 'Édouard', created_at: '2026-02-01T00:00:00Z' }),
    client({ id: 'c1', nom: 'adam', created_at: '2026-03-01T00:00:00Z' }),
    client({ id: 'c3', entreprise: 'Zinc & Co', created_at: '2026-01-01T00:00:00Z' }),
    client({ id: 'c4', nom: 'Bernard', created_at: '2026-04-01T00:00:00Z' }),
  ];
  const extra: Facture[] = [
    { ...ledger[4]!, id: 'X1', client_id: 'c3', statut: 'emise', total_ttc: 100 },
    { ...ledger[4]!, id: 'X2', client_id: 'c3', statut: 'brouillon', total_ttc: 50 },
  ];
  const figures = figuresByClient([Q1, Q2, { ...Q1, id: 'Q3', client_id: 'c4', statut: 'refuse' }], [...ledger, ...extra]);

  it('a cancelled invoice and its credit note leave no trace; a credit note is never owed', () => {
    const c1 = figures('c1');
    expect(c1).toMatchObject({ nbDevis: 2, nbFactures: 2, devisAcceptes: 2, enAttente: 0 });
    expect(c1.caEncaisse).toBeCloseTo(1840.8 + 2454.42, 2);
    expect(figures('c3')).toMatchObject({ nbFactures: 2, caEncaisse: 0, enAttente: 100 });
    expect(figures('nobody')).toMatchObject({ nbDevis: 0, nbFactures: 0, caEncaisse: 0 });
  });

  it.each<[ClientSort, string[]]>([
    ['name_asc', ['c1', 'c4', 'c2', 'c3']],
    ['created_desc', ['c4', 'c1', 'c2', 'c3']],
    ['created_asc', ['c3', 'c2', 'c1', 'c4']],
    ['ca_desc', ['c1', 'c2', 'c3', 'c4']], // the three without takings keep the store's order
    ['devis_desc', ['c1', 'c4', 'c2', 'c3']],
    ['factures_desc', ['c1', 'c3', 'c2', 'c4']],
  ])('%s gives %o', (order, ids) => {
    expect(sortClients(book, order, figures).map((c) => c.id)).toEqual(ids);
  });
});

describe('CSV export', () => {
  it('an empty result is the title line alone, after the byte-order mark', () => {
    expect(clientsCsv([])).toBe(
      '\uFEFF"Type";"Raison sociale";"Prenom";"Nom";"Email";"Telephone";"Adresse";"Code postal";"Ville";"SIRET";"TVA intracommunautaire";"Adresse livraison";"Code postal livraison";"Ville livraison";"Notes"',
    );
  });

  it('orders by company or name, quotes every cell and doubles inner quotes, no final line feed', () => {
    const text = clientsCsv([
      client({ id: 'z', nom: 'Zola', notes: 'dit "urgent"\nrappeler' }),
      client({ id: 'a', nom: 'x', entreprise: 'Atelier', siret: '552' }),
    ]);
    const lines = text.split('\n');
    expect(lines).toHaveLength(4); // the note's own line feed stays inside its quotes
    expect(lines[1]).toBe('"Societe";"Atelier";"";"x";"";"";"";"";"";"552";"";"";"";"";""');
    expect(lines[2]).toBe('"Particulier";"";"";"Zola";"";"";"";"";"";"";"";"";"";"";"dit ""urgent""');
    expect(text.endsWith('rappeler"')).toBe(true);
  });
});

describe('client file', () => {
  const now = new Date('2026-06-01T23:30:00Z');
  const site = (id: string): Chantier => ({ id, nom: id, client_id: 'c1', adresse: null, description: null, statut: 'en_cours', date_debut: null, date_fin_prevue: null, date_fin_reelle: null, depenses_ht: 0, notes: null, created_at: '', updated_at: '' });

  it('holds every invoice, cancelled ones and credit notes included, whose sums cancel out', () => {
    const c1 = client({ id: 'c1', nom: 'Adam' });
    const quotes: Devis[] = [Q1, Q2, { ...Q1, id: 'other', client_id: 'c9', chantier_id: 'V' }];
    const file = dossierClient(c1, { devis: quotes, factures: ledger, chantiers: [site('W'), site('V'), site('U')] }, now);
    expect(Object.keys(file)).toEqual(['app', 'type', 'version', 'exported_at', 'client', 'devis', 'factures', 'chantiers', 'totaux']);
    expect(file).toMatchObject({ app: 'BRELANE', type: 'dossier_client', version: 1, exported_at: '2026-06-01T23:30:00.000Z' });
    expect(file.devis.map((d) => d.id)).toEqual(['Q1', 'Q2']);
    expect(file.chantiers.map((c) => c.id)).toEqual(['W']);
    expect(file.totaux.nb_factures).toBe(10);
    expect(file.totaux.total_facture_ht).toBeCloseTo(1534 + 2045.35, 2);
    expect(file.totaux.total_facture_ttc).toBeCloseTo(file.totaux.chiffre_affaires_encaisse_ttc, 2);
    expect(file.totaux.montant_en_attente_ttc).toBe(0);
  });

  it.each([
    [{ entreprise: 'Bâti Ouest & Fils' }, 'brelane-dossier-client-b-ti-ouest-fils-2026-06-01.json'],
    [{ prenom: 'Jean', nom: 'Martin' }, 'brelane-dossier-client-jean-martin-2026-06-01.json'],
    [{ nom: 'Éé' }, 'brelane-dossier-client-k9-2026-06-01.json'],
    [{ nom: '' }, 'brelane-dossier-client-client-2026-06-01.json'],
  ])('%o is saved as %s', (over, name) => {
    expect(dossierFileName(client({ id: 'k9', ...over }), now)).toBe(name);
  });
});
