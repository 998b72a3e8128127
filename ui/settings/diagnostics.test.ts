import { describe, expect, test } from 'vitest';
import { dataStateLabel, invoiceUnderAnalysis, runDiagnostics, type DiagnosticData } from './diagnostics';

type F = DiagnosticData['factures'][number] & { id: string };
type D = DiagnosticData['devis'][number];

const facture = (id: string, over: Partial<F> = {}): F => ({
  id,
  numero: `F-${id}`,
  client_id: 'c1',
  devis_id: null,
  statut: 'emise',
  avoir_de: null,
  annulee_par: null,
  chorus_status: 'non_envoye',
  date_emission: '2026-03-01',
  created_at: '2026-03-01T08:00:00Z',
  ...over,
});
const devis = (id: string, over: Partial<D> = {}): D => ({ id, numero: `D-${id}`, client_id: 'c1', ...over });
const data = (over: Partial<DiagnosticData> = {}): DiagnosticData => ({
  clients: [{ id: 'c1' }],
  devis: [],
  factures: [],
  chantiers: [],
  ...over,
});
const ids = (d: DiagnosticData) => runDiagnostics(d).map((i) => i.id);

describe('runDiagnostics', () => {
  test('no data at all: only the locked last invoice', () => {
    expect(ids({ clients: [], devis: [], factures: [], chantiers: [] })).toEqual(['last-invoice']);
  });

  test('consistent data with an issued unpaid invoice: only "Donnees coherentes"', () => {
    const items = runDiagnostics(data({ devis: [devis('d1')], factures: [facture('f1', { devis_id: 'd1' })], chantiers: [{ client_id: 'c1' }] }));
    expect(items).toEqual([
      { id: 'healthy', level: 'ok', title: 'Donnees coherentes', detail: 'Aucune incoherence critique detectee dans les donnees chargees.' },
    ]);
  });

  test('every fault at once, listed in order with its count', () => {
    const items = runDiagnostics(
      data({
        devis: [devis('d1', { client_id: 'absent' }), devis('d2', { client_id: '' }), devis('d3', { numero: 'D-d1' })],
        factures: [facture('f1', { client_id: 'absent', devis_id: 'gone', statut: 'payee' }), facture('f2', { numero: 'F-f1', statut: 'payee' })],
        chantiers: [{ client_id: 'absent' }],
      }),
    );
    expect(items.map((i) => [i.id, i.level, i.detail])).toEqual([
      ['devis-client', 'error', "2 devis utilisent un client qui n'existe pas dans les donnees chargees."],
      ['factures-client', 'error', "1 facture(s) utilisent un client qui n'existe pas dans les donnees chargees."],
      ['factures-devis', 'warning', '1 facture(s) pointent vers un devis non charge ou supprime.'],
      ['chantiers-client', 'warning', "1 chantier(s) utilisent un client qui n'existe pas dans les donnees chargees."],
      ['doublons-devis', 'error', 'Doublons detectes : D-d1.'],
      ['doublons-factures', 'error', 'Doublons detectes : F-f1.'],
      ['last-invoice', 'ok', "Aucune facture eligible au retour brouillon n'a ete trouvee."],
    ]);
    expect(dataStateLabel(items)).toBe('4 erreurs');
  });

  test.each([
    ['two quotes D261', ['D261', 'D261'], 'Doublons detectes : D261.'],
    ['three quotes D261', ['D261', 'D261', 'D261'], 'Doublons detectes : D261.'],
    ['order of the first repetition', ['A', 'B', 'B', 'A'], 'Doublons detectes : B, A.'],
    ['case and spaces count', ['d261', 'D261', 'D261 '], null],
    ['two drafts with the same draft number', ['BROUILLON-X1', 'BROUILLON-X1', '', ''], null],
  ])('duplicate quote numbers: %s', (_, numeros, detail) => {
    const items = runDiagnostics(data({ devis: numeros.map((n, i) => devis(`d${i}`, { numero: n })) }));
    expect(items.find((i) => i.id === 'doublons-devis')?.detail ?? null).toBe(detail);
  });

  test('a credit note sharing an invoice number is a duplicate', () => {
    const items = runDiagnostics(data({ factures: [facture('f1', { numero: 'F-1' }), facture('a1', { numero: 'F-1', avoir_de: 'f1' })] }));
    expect(items.find((i) => i.id === 'doublons-factures')?.detail).toBe('Doublons detectes : F-1.');
  });
});

describe('invoiceUnderAnalysis', () => {
  test.each([
    ['a draft', { statut: 'brouillon' as const }],
    ['a paid invoice', { statut: 'payee' as const }],
    ['a cancelled invoice', { statut: 'annulee' as const }],
    ['a credit note', { avoir_de: 'x' }],
    ['an invoice cancelled by a credit note', { annulee_par: 'x' }],
    ['an invoice sent to Chorus Pro', { chorus_status: 'en_attente' as const }],
  ])('%s is never the one', (_, over) => {
    expect(invoiceUnderAnalysis([facture('f1', over)])).toBeNull();
  });

  test('the latest issue date wins, then the latest creation; a later paid invoice does not hide it', () => {
    const older = facture('old', { date_emission: '2026-01-10' });
    const late = facture('late', { statut: 'en_retard', date_emission: '2026-02-01', created_at: '2026-02-01T08:00:00Z' });
    const sameDayLater = facture('same', { statut: 'envoyee', date_emission: '2026-02-01', created_at: '2026-02-01T09:00:00Z', chorus_status: null });
    const paid = facture('paid', { statut: 'payee', date_emission: '2026-03-01' });
    expect(invoiceUnderAnalysis([older, late, paid])?.id).toBe('late');
    expect(invoiceUnderAnalysis([older, sameDayLater, late, paid])?.id).toBe('same');
  });
});

test('the data state reads OK without errors and counts one error in the singular', () => {
  expect(dataStateLabel([{ id: 'factures-devis', level: 'warning', title: '', detail: '' }])).toBe('OK');
  expect(dataStateLabel([{ id: 'devis-client', level: 'error', title: '', detail: '' }])).toBe('1 erreur');
});
