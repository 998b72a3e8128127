import { describe, expect, it } from 'vitest';
import { chiffresPeriode } from '../../core/metrics';
import type { Achat, Client, Devis, Facture } from '../../core/records';
import { ledger } from '../../core/testing/cancelledLedger';
import { anneesDisponibles, statistiques, type StatistiquesInput } from './figures';

let n = 0;
const f = (over: Partial<Facture>) => ({ id: `f${++n}`, client_id: 'c1', statut: 'emise', sous_total_ht: 0, total_tva: 0, total_ttc: 0, date_emission: '', date_paiement: null, created_at: '', avoir_de: null, annulee_par: null, ...over }) as Facture;
const paid = (date_paiement: string, total_ttc: number, over: Partial<Facture> = {}) => f({ statut: 'payee', date_paiement, total_ttc, sous_total_ht: total_ttc / 1.2, ...over });
const d = (statut: Devis['statut'], date_emission: string, created_at = '') => ({ id: `d${++n}`, statut, date_emission, created_at }) as Devis;
const client = (id: string, over: Partial<Client> = {}) => ({ id, nom: `Nom ${id}`, prenom: null, entreprise: null, ...over }) as Client;

const input = (over: Partial<StatistiquesInput>): StatistiquesInput => ({ factures: [], devis: [], clients: [client('c1')], achats: [], ...over });

describe('statistics of a year', () => {
  it('the year list: every year of activity and the current one, latest first, without repeats', () => {
    const x = {
      factures: [f({ date_emission: '2023-12-30', date_paiement: '2024-01-02', created_at: '2023-12-30T10:00:00Z' })],
      devis: [d('envoye', '', '2021-05-01T00:00:00Z')],
      achats: [{ date_facture: '2022-03-01' } as Achat],
    };
    expect(anneesDisponibles(x, 2026)).toEqual([2026, 2024, 2023, 2022, 2021]);
    expect(anneesDisponibles({ factures: [], devis: [], achats: [] }, 2026)).toEqual([2026]);
  });

  it('revenue of the year against the year before, month by month, with French month names', () => {
    const { annee } = statistiques(input({ factures: [paid('2026-01-15', 1200), paid('2026-12-31', 600), paid('2025-01-03', 900), paid('2024-06-01', 5000)] }), 2026);
    expect([annee.ca, annee.caPrecedent, annee.evolution]).toEqual([1800, 900, 100]);
    expect(annee.mensuel[0]).toEqual({ label: 'janv.', annee: 1200, precedente: 900 });
    expect(annee.mensuel.map((m) => m.label).slice(5, 8)).toEqual(['juin', 'juil.', 'août']);
    expect(annee.mensuel[11]).toEqual({ label: 'déc.', annee: 600, precedente: 0 });
  });

  it('a year before at zero: no change', () => {
    const { annee } = statistiques(input({ factures: [paid('2026-03-01', 100)] }), 2026);
    expect([annee.caPrecedent, annee.evolution]).toEqual([0, null]);
  });

  it('a ledger with cancelled invoices: the months add up to the year, credit notes taking back what was paid', () => {
    const { annee } = statistiques(input({ factures: ledger }), 2026);
    expect(Math.round(annee.ca * 100)).toBe(Math.round(chiffresPeriode(ledger, [], '2026').ca_encaisse_ttc * 100));
    expect(annee.mensuel.map((m) => Math.round(m.annee * 100) / 100).slice(0, 5)).toEqual([1840.8, 0, 600, -600, 2454.42]);
  });

  it('acceptance: open quotes count for nothing, one accepted and one refused give 50 %, month by month', () => {
    const devis = [
      d('brouillon', '2026-02-01'),
      d('cree', '2026-02-01'),
      d('envoye', '2026-02-01'),
      d('accepte', '2026-02-10'),
      d('refuse', '', '2026-02-20T09:00:00Z'),
      d('accepte', '2026-05-01'),
      d('accepte', '2025-02-01'),
      d('refuse', '2025-03-01'),
      d('expire', '2025-03-01'),
      d('annule', '2025-03-01'),
    ];
    const { annee } = statistiques(input({ devis }), 2026);
    expect(annee.acceptation).toEqual({ taux: 67, acceptes: 2, finalises: 3 });
    expect(annee.acceptationPrecedente).toEqual({ taux: 25, acceptes: 1, finalises: 4 });
    expect(annee.acceptationMensuelle[1]).toEqual({ label: 'févr.', taux: 50, finalises: 2 });
    expect(annee.acceptationMensuelle[4]).toEqual({ label: 'mai', taux: 100, finalises: 1 });
    expect(annee.acceptationMensuelle.filter((m) => m.finalises > 0)).toHaveLength(2);
  });
});

describe('statistics over every year', () => {
  it('to be cashed and the payment delay cover all years; a delay below 0 reads as such', () => {
    const { toutes } = statistiques(
      input({
        factures: [
          f({ statut: 'emise', total_ttc: 100, date_emission: '2020-01-01' }),
          f({ statut: 'en_retard', total_ttc: 50 }),
          f({ statut: 'emise', avoir_de: 'x', total_ttc: -60 }),
          paid('2026-01-11', 10, { date_emission: '2026-01-01' }),
          paid('2019-01-01', 10, { date_emission: '2019-01-05' }),
        ],
      }),
      2026,
    );
    expect(toutes.aEncaisser).toEqual({ montant: 150, nombre: 2 });
    expect(toutes.delai).toBe(3);
    const early = statistiques(input({ factures: [paid('2026-01-01', 10, { date_emission: '2026-01-05' })] }), 2026).toutes;
    expect(early.delai).toBe(-4);
  });

  it('breakdown by status in a fixed order; credit notes with the cancelled; an unknown status counts in the whole only', () => {
    const factures = [
      f({ statut: 'brouillon' }),
      paid('2026-01-01', 1),
      f({ statut: 'emise' }),
      f({ statut: 'emise' }),
      f({ statut: 'annulee', annulee_par: 'av' }),
      f({ statut: 'emise', avoir_de: 'x' }),
      f({ statut: 'autre' as Facture['statut'] }),
      f({ statut: 'importee' }),
    ];
    const { toutes } = statistiques(input({ factures }), 2026);
    expect(toutes.totalFactures).toBe(8);
    expect(toutes.repartition.map((r) => [r.label, r.nombre, r.part, r.couleur])).toEqual([
      ['Payée', 1, 13, '#10b981'],
      ['Importée', 1, 13, '#64748b'],
      ['Émise', 2, 25, '#3b82f6'],
      ['Brouillon', 1, 13, '#94a3b8'],
      ['Annulée/Avoir', 2, 25, '#f59e0b'],
    ]);
  });

  it('top clients: eight of ten listed, the total over all ten, names from the company or the person', () => {
    const clients = Array.from({ length: 10 }, (_, i) => client(`k${i}`, i === 0 ? { entreprise: 'Toits Martin' } : { prenom: ' Léa', nom: `Durand${i}` }));
    const factures = clients.flatMap((c, i) => [paid('2026-01-01', 100 * (i + 1), { client_id: c.id }), paid('2025-01-01', 100 * (i + 1), { client_id: c.id })]);
    factures.push(paid('2026-01-01', 99_999, { client_id: 'gone' }), f({ statut: 'emise', client_id: 'k0', total_ttc: 5000 }));
    const { toutes } = statistiques(input({ factures, clients }), 2026);
    // 2 × (100 + 200 + … + 1000) = 11,000; the unknown client is left out.
    expect(toutes.totalEncaisse).toBe(11_000);
    expect(toutes.classement).toHaveLength(8);
    expect(toutes.classement[0]).toEqual({ id: 'k9', nom: 'Léa Durand9', montant: 2000, nombre: 2, part: 18 });
    expect(toutes.classement.map((c) => c.id).at(-1)).toBe('k2');
    expect(statistiques(input({ factures: [f({ statut: 'emise' })] }), 2026).toutes.classement).toEqual([]);
    expect(statistiques(input({ factures: [paid('2026-01-01', 10, { client_id: 'k0' })], clients }), 2026).toutes.classement[0]?.nom).toBe('Toits Martin');
  });
});
