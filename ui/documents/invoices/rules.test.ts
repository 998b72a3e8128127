import { describe, expect, it } from 'vitest';
import type { Chantier, Client, Devis, Facture, FactureStatut } from '../../core';
import { canMarkSent, derive, duplicateInput, factureExportRows, facturesCsv, lookupsOf, rowActions, statusCounts, totals, typeLabel } from './rules';
import { filterFactures } from './listRows';

const base: Facture = {
  id: 'f', numero: 'F-2026-001', client_id: 'c1', chantier_id: null, titre: 'Cuisine', lignes: [], sous_total_ht: 100, total_tva: 20, total_ttc: 120,
  statut: 'emise', date_emission: '2026-01-05', notes: null, cgv: null, acomptes: [], emetteur_snapshot: null, created_at: '2026-01-05T08:00:00Z',
  updated_at: '2026-01-05T08:00:00Z', devis_id: null, bon_commande: null, sous_type: null, situation_numero: null, date_echeance: '2026-02-05',
  date_paiement: null, mode_paiement: null, penalites_retard: null, facturx_generated: false, pdp_status: null, avoir_de: null, annulee_par: null,
  chorus_status: null, chorus_id_depot: null, chorus_date_envoi: null, chorus_commentaire: null,
};
const fac = (over: Partial<Facture>): Facture => ({ ...base, ...over });
const clients = [
  { id: 'c1', nom: 'Durand', prenom: 'Luc', entreprise: null, email: 'luc@example.com' },
  { id: 'c2', nom: 'Roux', prenom: null, entreprise: 'SCI Lune', email: null },
] as unknown as Client[];
const devis = [
  { id: 'd1', numero: 'D-2026-004', titre: 'Renovation', chantier_id: 'ch1' },
  { id: 'd2', numero: 'BROUILLON-AB-12345', titre: 'Brouillon', chantier_id: null },
] as unknown as Devis[];
const chantiers = [{ id: 'ch1', nom: 'Maison Quai', adresse: '2 quai' }] as unknown as Chantier[];

describe('row actions', () => {
  const cases: [string, Partial<Facture>, string[]][] = [
    ['draft', { statut: 'brouillon' }, ['edit', 'delete']],
    ['issued', { statut: 'emise' }, ['avoir', 'pdfXml', 'chorus', 'pay']],
    ['sent', { statut: 'envoyee' }, ['avoir', 'pdfXml', 'chorus', 'pay']],
    ['overdue', { statut: 'en_retard' }, ['avoir', 'pdfXml', 'chorus', 'pay']],
    ['paid: credit note and payment cancel, no Chorus Pro, no payment', { statut: 'payee' }, ['avoir', 'pdfXml', 'cancelPayment']],
    // Once cancelled, an invoice's status never changes again, whatever status the store still shows.
    ['issued but already cancelled by a credit note', { statut: 'emise', annulee_par: 'av' }, ['pdfXml']],
    ['paid, then cancelled', { statut: 'payee', annulee_par: 'av' }, ['pdfXml']],
    ['cancelled', { statut: 'annulee', annulee_par: 'av' }, []],
    // A credit note is never paid nor submitted for payment.
    ['credit note', { statut: 'emise', avoir_de: 'f0' }, []],
    ['credit note marked late by an earlier version', { statut: 'en_retard', avoir_de: 'f0' }, []],
    ['credit note marked paid by an earlier version', { statut: 'payee', avoir_de: 'f0' }, []],
    ['imported', { statut: 'importee' }, []],
  ];
  it.each(cases)('%s', (_name, over, expected) => {
    const actions = rowActions(fac(over));
    expect(Object.entries(actions).filter(([, on]) => on).map(([k]) => k)).toEqual(expected);
  });

  it.each([
    ['issued', { statut: 'emise' }, true],
    ['sent already', { statut: 'envoyee' }, false],
    ['issued credit note', { statut: 'emise', avoir_de: 'f0' }, true],
    ['issued but cancelled', { statut: 'emise', annulee_par: 'av' }, false],
    ['cancelled', { statut: 'annulee', annulee_par: 'av' }, false],
  ] as [string, Partial<Facture>, boolean][])('an e-mail marks as sent the %s document: %s', (_name, over, expected) => {
    expect(canMarkSent(fac(over))).toBe(expected);
  });
});

describe('listing', () => {
  const store = [
    fac({ id: 'a', numero: 'F-2026-001', statut: 'payee', total_ttc: 120, annulee_par: null }),
    fac({ id: 'b', numero: 'F-2026-002', statut: 'annulee', client_id: 'c2', annulee_par: 'av', total_ttc: 300, devis_id: 'd1', titre: 'Salle de bain' }),
    fac({ id: 'av', numero: 'AV-2026-001', statut: 'emise', avoir_de: 'b', total_ttc: -300 }),
    fac({ id: 'c', numero: 'BROUILLON-X-00001', statut: 'brouillon', total_ttc: 50 }),
    fac({ id: 'd', numero: 'F-2026-003', statut: 'en_retard', total_ttc: 80, devis_id: 'd2', devis_numero: 'D-2025-010' }),
    fac({ id: 'e', numero: 'I-1', statut: 'importee', total_ttc: 10, date_paiement: '2025-12-01' }),
  ];
  const l = lookupsOf(clients, devis, chantiers, store);
  const ids = (list: Facture[]) => list.map((f) => f.id);

  it('counts every invoice of the store, credit notes included', () => {
    const counts = Object.fromEntries(statusCounts(store).map((c) => [c.filter, c.count]));
    expect(counts).toEqual({ toutes: 6, brouillon: 1, emise: 1, envoyee: 0, payee: 1, en_retard: 1, annulee: 1, importee: 1 });
  });

  it('the invoices route leaves credit notes out, the credit-note route keeps only them and ignores the status filter', () => {
    expect(ids(filterFactures(store, 'factures', 'toutes', '', l))).toEqual(['a', 'b', 'c', 'd', 'e']);
    expect(ids(filterFactures(store, 'factures', 'emise', '', l))).toEqual([]);
    expect(ids(filterFactures(store, 'avoirs', 'payee', '', l))).toEqual(['av']);
  });

  it.each([
    ['sci lune', ['b']],
    ['salle', ['b']],
    ['D-2026-004', ['b']],
    ['maison quai', ['b']],
    ['d-2025-010', ['d']],
    ['durand', ['a', 'c', 'd', 'e']],
    ['f-2026-00', ['a', 'b', 'd']],
  ] as [string, string[]][])('search "%s"', (q, expected) => {
    expect(ids(filterFactures(store, 'factures', 'toutes', q, l))).toEqual(expected);
  });

  it('totals: all listed, paid (imported with a payment date included), to collect', () => {
    expect(totals(filterFactures(store, 'factures', 'toutes', '', l))).toEqual({ total: 560, encaisse: 130, aEncaisser: 80 });
    // A credit note is listed in the total but is never to be cashed.
    expect(totals(filterFactures(store, 'avoirs', 'toutes', '', l))).toEqual({ total: -300, encaisse: 0, aEncaisser: 0 });
  });

  it('derived values: source number, work site through the quote, the cancelling credit note and the cancelled invoice', () => {
    const b = derive(store[1]!, l);
    expect([b.sourceNumber, b.chantier?.nom, b.cancelledBy?.numero, b.clientLabel]).toEqual(['D-2026-004', 'Maison Quai', 'AV-2026-001', 'SCI Lune']);
    expect(derive(store[2]!, l).cancels?.numero).toBe('F-2026-002');
    // A draft quote's number is never shown; the stored quote number is used instead.
    expect(derive(store[4]!, l).sourceNumber).toBe('D-2025-010');
  });

  it('type labels', () => {
    expect(
      [fac({ avoir_de: 'x' }), fac({ sous_type: 'acompte' }), fac({ sous_type: 'situation', situation_numero: 2 }), fac({ sous_type: 'situation' }), fac({ sous_type: 'finale' }), fac({})].map(typeLabel),
    ).toEqual(['Avoir', 'Acompte', 'Situation 2', 'Situation', 'Finale', 'Standard']);
  });

  it('CSV: header, amounts with a point, status label, ticked rows in store order', () => {
    const listed = filterFactures(store, 'factures', 'toutes', '', l).reverse();
    expect(factureExportRows(store, new Set(), listed).fileName).toBe('factures_export.csv');
    const { rows, fileName } = factureExportRows(store, new Set(['d', 'a']), listed);
    expect(fileName).toBe('factures_selection_export.csv');
    const text = facturesCsv(rows, l.clients);
    expect(text.split('\n')).toEqual([
      '\uFEFF"Numéro";"Date émission";"Date échéance";"Client";"Objet";"HT";"TVA";"TTC";"Statut";"Date paiement"',
      '"F-2026-001";"2026-01-05";"2026-02-05";"Luc Durand";"Cuisine";"100.00";"20.00";"120.00";"Payée";""',
      '"F-2026-003";"2026-01-05";"2026-02-05";"Luc Durand";"Cuisine";"100.00";"20.00";"80.00";"En retard";""',
    ]);
  });
});

it('a duplicated progress invoice is a plain draft', () => {
  const copy = duplicateInput(fac({ sous_type: 'situation', situation_numero: 2, chantier_id: 'ch1', bon_commande: 'BC-7', date_echeance: '', statut: 'payee' as FactureStatut, acomptes: [{} as never] }));
  expect(copy).toMatchObject({ titre: 'Copie - Cuisine', statut: 'brouillon', date_echeance: '2026-01-05', acomptes: [] });
  expect(copy).not.toHaveProperty('sous_type');
  expect(copy).not.toHaveProperty('situation_numero');
  expect(copy).not.toHaveProperty('chantier_id');
  expect(copy).not.toHaveProperty('bon_commande');
});
