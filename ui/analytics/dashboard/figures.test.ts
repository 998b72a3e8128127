import { describe, expect, it } from 'vitest';
import type { Achat, Chantier, Client, Devis, Facture } from '../../core/records';
import { dashboardFigures, moisAvant, type DashboardInput } from './figures';

const TODAY = '2026-06-15';
const f = (over: Partial<Facture>) => ({ id: Math.random().toString(36), client_id: 'c1', statut: 'emise', sous_total_ht: 0, total_tva: 0, total_ttc: 0, date_paiement: null, avoir_de: null, annulee_par: null, date_echeance: '', ...over }) as Facture;
const d = (over: Partial<Devis>) => ({ id: Math.random().toString(36), client_id: 'c1', statut: 'envoye', total_ttc: 0, date_emission: '', date_validite: '', ...over }) as Devis;
const paid = (date_paiement: string, total_ttc: number) => f({ statut: 'payee', date_paiement, total_ttc, sous_total_ht: total_ttc / 1.2, total_tva: total_ttc - total_ttc / 1.2 });
const client = { id: 'c1', nom: 'Martin', entreprise: 'Toits Martin', email: 'a@b.fr' } as Client;

function figures(over: Partial<DashboardInput>, today = TODAY) {
  return dashboardFigures({ factures: [], devis: [], chantiers: [], clients: [client], achats: [], profil: null, ...over }, today);
}

describe('dashboard figures', () => {
  it('an empty account: everything at zero, no chart, no list, no action', () => {
    const x = figures({});
    expect(x).toMatchObject({ vide: true, caMois: 0, evolution: null, devisEnAttente: 0, aEncaisser: { montant: 0, nombre: 0 }, chantiersActifs: 0, courbeVisible: false });
    expect(x.tva).toMatchObject({ collectee: 0, deductible: 0, solde: 0 });
    expect([x.enRetard, x.aEcheance, x.devisExpirant, x.actions]).toEqual([[], [], [], []]);
  });

  it.each<[string, Facture[], number, number | null]>([
    ['last month without revenue: no change, whatever this month holds', [paid('2026-06-02', 500)], 500, null],
    ['up from last month', [paid('2026-06-02', 150), paid('2026-05-31T22:00:00Z', 100)], 150, 50],
    ['down from last month', [paid('2026-06-02', 50), paid('2026-05-01', 200)], 50, -75],
    ['nothing this month', [paid('2026-05-01', 200)], 0, -100],
  ])('revenue this month: %s', (_, factures, ca, change) => {
    const x = figures({ factures });
    expect([x.caMois, x.evolution, x.courbeVisible]).toEqual([ca, change, true]);
  });

  it('the chart: six months oldest first with French names, across the new year', () => {
    const x = figures({ factures: [paid('2025-09-30', 10), paid('2026-02-01', 20), paid('2026-02-03', 5), paid('2025-08-31', 99)] }, '2026-02-10');
    expect(x.courbe.map((p) => [p.label, p.ttc])).toEqual([['sept.', 10], ['oct.', 0], ['nov.', 0], ['déc.', 0], ['janv.', 0], ['févr.', 25]]);
    expect([moisAvant('2026-01-31', 1), moisAvant('2026-12-01', 11), moisAvant('2026-03-01', 14)]).toEqual(['2025-12', '2026-01', '2025-01']);
  });

  it('to be cashed, pending quotes, active work sites; a credit note is never owed', () => {
    const avoir = f({ statut: 'emise', avoir_de: 'x', total_ttc: -60, date_echeance: '2026-06-16' });
    const x = figures({
      factures: [f({ statut: 'emise', total_ttc: 100 }), f({ statut: 'en_retard', total_ttc: 20 }), f({ statut: 'importee', total_ttc: 5 }), f({ statut: 'brouillon', total_ttc: 999 }), avoir],
      devis: [d({ statut: 'cree' }), d({ statut: 'envoye' }), d({ statut: 'brouillon' }), d({ statut: 'accepte' })],
      chantiers: [{ statut: 'en_cours' }, { statut: 'termine' }, { statut: 'en_cours' }] as Chantier[],
    });
    expect([x.aEncaisser, x.devisEnAttente, x.chantiersActifs]).toEqual([{ montant: 125, nombre: 3 }, 2, 2]);
    expect(x.aEcheance).toEqual([]);
  });

  it('a negative VAT balance of 150 is a credit of 150, with the counts of sales and purchases', () => {
    const achat = { statut: 'comptabilise', date_facture: '2026-06-03', montant_ht: 1000, montant_tva: 200, montant_ttc: 1200, tva_deductible: true } as Achat;
    const x = figures({ factures: [paid('2026-06-05', 300)], achats: [achat] });
    expect(x.tva).toMatchObject({ solde: -150, credit: 150, ventes: 1, achats: 1 });
    expect(x.periode).toMatchObject({ ca_encaisse_ht: 250, achats_ht: 1000, resultat_estime_ht: -750, taux_marge: -300 });
  });

  it('overdue: the en_retard status only, most days late first, cancelled ones left out', () => {
    const late = (numero: string, date_echeance: string, over: Partial<Facture> = {}) => f({ numero, statut: 'en_retard', date_echeance, ...over });
    const x = figures({
      factures: [
        late('A', '2026-06-10'),
        late('B', '2026-05-01'),
        late('C', '2026-06-14'),
        late('D', '2026-06-01', { client_id: 'unknown' }),
        late('E', '2026-01-01', { annulee_par: 'av' }),
        f({ numero: 'F', statut: 'emise', date_echeance: '2026-06-01' }),
      ],
    });
    expect(x.enRetard.map((e) => [e.doc.numero, e.jours, e.client?.entreprise])).toEqual([
      ['B', 45, 'Toits Martin'],
      ['D', 14, undefined],
      ['A', 5, 'Toits Martin'],
      ['C', 1, 'Toits Martin'],
    ]);
  });

  it('falling due and expiring within 7 days, fewest days first: today is 0, 8 days is out', () => {
    const x = figures({
      factures: [
        f({ numero: 'J7', statut: 'envoyee', date_echeance: '2026-06-22' }),
        f({ numero: 'J8', statut: 'emise', date_echeance: '2026-06-23' }),
        f({ numero: 'J0', statut: 'emise', date_echeance: '2026-06-15' }),
        f({ numero: 'HIER', statut: 'emise', date_echeance: '2026-06-14' }),
        f({ numero: 'PAYEE', statut: 'payee', date_echeance: '2026-06-16', date_paiement: '2026-06-01' }),
      ],
      devis: [
        d({ numero: 'Q3', statut: 'brouillon', date_validite: '2026-06-18' }),
        d({ numero: 'Q0', statut: 'cree', date_validite: '2026-06-15T00:00:00Z' }),
        d({ numero: 'Q8', statut: 'envoye', date_validite: '2026-06-23' }),
        d({ numero: 'QA', statut: 'accepte', date_validite: '2026-06-16' }),
      ],
    });
    expect(x.aEcheance.map((e) => [e.doc.numero, e.jours])).toEqual([['J0', 0], ['J7', 7]]);
    expect(x.devisExpirant.map((e) => [e.doc.numero, e.jours])).toEqual([['Q0', 0], ['Q3', 3]]);
    expect(x.actions).toEqual([]);
  });

  it('recommended actions, in order, only when nothing needs attention', () => {
    const devis = [
      d({ statut: 'brouillon' }),
      d({ statut: 'cree' }),
      d({ statut: 'cree' }),
      d({ statut: 'envoye', date_emission: '2026-06-09' }),
      d({ statut: 'envoye', date_emission: '2026-06-08' }),
      d({ statut: 'envoye', date_emission: '' }),
    ];
    const factures = [f({ statut: 'brouillon' })];
    expect(figures({ devis, factures }).actions).toEqual([
      { label: '1 devis en brouillon à envoyer', to: '/devis' },
      { label: '2 devis créés à envoyer', to: '/devis' },
      { label: '1 devis sans réponse depuis +7j', to: '/devis' },
      { label: '1 facture en brouillon à émettre', to: '/factures' },
    ]);
    const overdue = f({ statut: 'en_retard', date_echeance: '2026-06-01' });
    expect(figures({ devis, factures: [...factures, overdue] }).actions).toEqual([]);
    expect(figures({ devis: [d({ statut: 'brouillon' }), d({ statut: 'accepte' })] }).actions.map((a) => a.label)).toEqual(['1 devis en brouillon à envoyer']);
  });
});
