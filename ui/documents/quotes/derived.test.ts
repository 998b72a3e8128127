import { describe, expect, it } from 'vitest';
import type { Chantier, Client, Devis, DevisStatut, Facture } from '../../core';
import {
  BACK_TO_DRAFT_MESSAGE,
  LOCKED_STATUS_MESSAGE,
  invoicingMark,
  invoicingOf,
  lookupsOf,
  statusChangeRefusal,
  statusCounts,
} from './derived';
import { filterDevis } from './rows';
import { ledger, Q1, Q2 } from '../../core/testing/cancelledLedger';
import { invoicingChoices, quoteInvoicing } from '../invoicing/quoteInvoicing';

const facture = (devis_id: string, statut: Facture['statut'], total_ttc: number) => ({ id: `${devis_id}-${statut}-${total_ttc}`, devis_id, statut, total_ttc }) as Facture;
const devis = (id: string, over: Partial<Devis> = {}) =>
  ({ id, numero: `D26${id}`, client_id: 'c1', chantier_id: null, titre: '', statut: 'cree', total_ttc: 1000, ...over }) as Devis;

describe('status guards', () => {
  it.each<[DevisStatut, DevisStatut, boolean, string | null]>([
    ['accepte', 'brouillon', true, BACK_TO_DRAFT_MESSAGE],
    ['accepte', 'brouillon', false, BACK_TO_DRAFT_MESSAGE],
    ['cree', 'refuse', true, LOCKED_STATUS_MESSAGE],
    ['cree', 'accepte', false, null],
    ['brouillon', 'accepte', false, null],
    ['brouillon', 'brouillon', true, null],
  ])('%s -> %s (locked %s)', (from, to, locked, expected) => {
    expect(statusChangeRefusal(from, to, locked)).toBe(expected);
  });
});

describe('invoicing of a quote', () => {
  it('counts issued invoices only: drafts and cancelled ones neither lock nor add', () => {
    const inv = invoicingOf(devis('a'), [facture('a', 'brouillon', 500), facture('a', 'annulee', 500), facture('b', 'emise', 500)]);
    expect(inv).toMatchObject({ locked: false, invoiced: 0, progress: 0, fullyInvoiced: false });
    expect(invoicingMark('cree', inv).label).toBe('Facturer ce devis');
  });

  it('rounds and caps the progress, and is fully invoiced from 99.9 %', () => {
    const partial = invoicingOf(devis('a'), [facture('a', 'emise', 333.3), facture('a', 'payee', 100)]);
    expect(partial).toMatchObject({ locked: true, invoiced: 433.3, progress: 43, fullyInvoiced: false });
    expect(invoicingMark('accepte', partial).label).toBe('Nouvelle facturation (acompte / situation / finale)');

    const nearly = invoicingOf(devis('a'), [facture('a', 'envoyee', 999.5)]);
    expect(nearly.fullyInvoiced).toBe(true);
    expect(invoicingMark('accepte', nearly).label).toBe('Devis 100% facturé');
    expect(invoicingOf(devis('a'), [facture('a', 'en_retard', 998.9)]).fullyInvoiced).toBe(false);
    expect(invoicingOf(devis('a'), [facture('a', 'emise', 1500)]).progress).toBe(100);
  });

  // Q1: deposit 1,840.80 + progress 2,454.42, final 1,840.81 cancelled; Q2: its only invoice cancelled.
  it.each([
    {
      devis: Q1,
      invoicing: { locked: true, invoiced: 4295.22, progress: 70, fullyInvoiced: false },
      state: { invoicedTtc: 4295.22, invoicedHt: 3579.35, balanceTtc: 1840.81, remainingHt: 1534.01, acomptes: 1, situations: 1, nextSituation: 2, finalExists: false, previous: { L1: 50, L2: 25 }, avancement: 38 },
      mark: 'Nouvelle facturation (acompte / situation / finale)',
      depositOffered: false,
    },
    {
      devis: Q2,
      invoicing: { locked: false, invoiced: 0, progress: 0, fullyInvoiced: false },
      state: { invoicedTtc: 0, invoicedHt: 0, balanceTtc: 2400, remainingHt: 2000, acomptes: 0, situations: 0, nextSituation: 1, finalExists: false, previous: {}, avancement: 0 },
      mark: 'Facturer ce devis',
      depositOffered: true,
    },
  ])('$devis.id: a cancelled invoice and its credit note count for nothing', ({ devis: q, invoicing, state, mark, depositOffered }) => {
    const inv = invoicingOf(q, ledger);
    expect(inv).toMatchObject(invoicing);
    expect(inv.invoices.every((f) => f.statut !== 'annulee' && !f.avoir_de)).toBe(true);
    expect(invoicingMark('accepte', inv).label).toBe(mark);
    expect(statusChangeRefusal('accepte', 'refuse', inv.locked)).toBe(inv.locked ? LOCKED_STATUS_MESSAGE : null);
    const qi = quoteInvoicing(q, ledger);
    expect(qi).toMatchObject(state);
    const choices = invoicingChoices(q, qi, (n) => n.toFixed(2));
    expect(choices.acompte).toBe(depositOffered);
    expect(choices.finale.available).toBe(true);
  });

  it('never shows a negative progress, whatever the store holds', () => {
    expect(invoicingOf(devis('a'), [facture('a', 'emise', -300)]).progress).toBe(0);
  });

  it('gives 0 % and never fully invoiced for a quote of 0 €', () => {
    const inv = invoicingOf(devis('z', { total_ttc: 0 }), [facture('z', 'emise', 0)]);
    expect(inv).toMatchObject({ locked: true, progress: 0, fullyInvoiced: false });
  });

  it('asks to validate a quote that cannot be invoiced', () => {
    for (const s of ['brouillon', 'annule', 'refuse', 'expire'] as const)
      expect(invoicingMark(s, invoicingOf(devis('a'), [])).label).toBe('Validez le devis avant de le facturer');
  });
});

describe('search and filter', () => {
  const clients = [{ id: 'c1', nom: 'Durand', entreprise: 'Toits Martin' } as Client, { id: 'c2', nom: 'Lebrun', entreprise: null } as Client];
  const chantiers = [{ id: 's1', nom: 'Maison Kerlann' } as Chantier];
  const list = [
    devis('1', { titre: 'Toiture', statut: 'cree' }),
    devis('2', { titre: 'Salle de bain', client_id: 'c2', statut: 'brouillon' }),
    devis('3', { titre: 'Isolation', chantier_id: 's1', statut: 'accepte' }),
  ];
  const lookups = lookupsOf(clients, chantiers);

  it('matches number, title, work site, client name and company, lower-cased', () => {
    const ids = (q: string) => filterDevis(list, q, 'tous', lookups).map((d) => d.id);
    expect(ids('TOIT')).toEqual(['1', '3']);
    expect(ids('kerlann')).toEqual(['3']);
    expect(ids('lebrun')).toEqual(['2']);
    expect(ids('d262')).toEqual(['2']);
    expect(ids('')).toEqual(['1', '2', '3']);
  });

  it('applies the status filter, while the counts stay those of the whole store', () => {
    expect(filterDevis(list, 'toit', 'accepte', lookups).map((d) => d.id)).toEqual(['3']);
    const counts = statusCounts(list);
    expect(counts[0]).toEqual({ filter: 'tous', count: 3 });
    expect(counts.map((c) => c.filter)).toEqual(['tous', 'brouillon', 'cree', 'envoye', 'accepte', 'refuse', 'expire', 'annule', 'importe']);
    expect(counts.find((c) => c.filter === 'brouillon')?.count).toBe(1);
    expect(counts.find((c) => c.filter === 'envoye')?.count).toBe(0);
  });
});
