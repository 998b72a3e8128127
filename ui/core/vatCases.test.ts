import { describe, expect, it } from 'vitest';
import { casTvaClientProblem, defaultCasTva, linesForCasTva, paysOf, zeroRateCallsForArticle293B } from './vatCases';
import { computeDocumentTotals } from './lines';
import type { Ligne } from './records';

const line = (id: string, over: Partial<Ligne> = {}): Ligne => ({
  id,
  description: id,
  quantite: 2,
  unite: 'u',
  prix_unitaire_ht: 100,
  taux_tva: 20,
  total_ht: 200,
  total_ttc: 240,
  ...over,
});

describe('VAT cases', () => {
  it('starts a document with the exemption, else the client’s case, else ordinary VAT', () => {
    const cases: [Parameters<typeof defaultCasTva>[0], Parameters<typeof defaultCasTva>[1], string][] = [
      [null, null, 'normal'],
      [{ cas_tva_defaut: 'autoliquidation' }, { franchise_tva: false }, 'autoliquidation'],
      [{ cas_tva_defaut: 'export' }, { franchise_tva: true }, 'franchise'],
      [{ cas_tva_defaut: null }, { franchise_tva: true }, 'franchise'],
      [{ cas_tva_defaut: 'inconnu' as never }, null, 'normal'],
    ];
    for (const [client, profil, expected] of cases) expect(defaultCasTva(client, profil)).toBe(expected);
  });

  it('puts priced lines at 0 % outside ordinary VAT and leaves sections and ordinary VAT alone', () => {
    const lines = [line('a'), { ...line('s'), type: 'section' as const, taux_tva: 20 }, line('d', { est_deduction: true, total_ht: -50, total_ttc: -60 })];
    const zero = linesForCasTva(lines, 'autoliquidation');
    expect(zero.map((l) => [l.id, l.taux_tva, l.total_ht, l.total_ttc])).toEqual([
      ['a', 0, 200, 200],
      ['s', 20, 200, 240],
      ['d', 0, -50, -50],
    ]);
    expect(computeDocumentTotals(zero)).toEqual({ sous_total_ht: 150, total_tva: 0, total_ttc: 150 });
    expect(linesForCasTva(lines, 'normal')).toEqual(lines);
  });

  it('says what a case needs of the client', () => {
    const cases: [Parameters<typeof casTvaClientProblem>[0], Parameters<typeof casTvaClientProblem>[1], string | null][] = [
      ['intracom', { pays: 'DE', tva_intracommunautaire: 'DE123456789', siret: null }, null],
      ['intracom', { pays: 'de', tva_intracommunautaire: ' ', siret: null }, 'Le numéro de TVA intracommunautaire du client est requis.'],
      ['intracom', { pays: null, tva_intracommunautaire: 'FR1', siret: null }, 'Le client doit être établi dans un autre pays de l’Union européenne.'],
      ['intracom', { pays: 'CH', tva_intracommunautaire: 'CHE1', siret: null }, 'Le client doit être établi dans un autre pays de l’Union européenne.'],
      ['export', { pays: 'CH', tva_intracommunautaire: null, siret: null }, null],
      ['export', { pays: 'BE', tva_intracommunautaire: null, siret: null }, 'Le client doit être établi hors de l’Union européenne.'],
      ['autoliquidation', { pays: 'FR', tva_intracommunautaire: null, siret: '55210055400025' }, null],
      ['autoliquidation', { pays: 'FR', tva_intracommunautaire: null, siret: null }, 'En autoliquidation, le client doit avoir un SIRET ou un numéro de TVA.'],
      ['normal', null, null],
    ];
    for (const [cas, client, expected] of cases) expect(casTvaClientProblem(cas, client), `${cas} ${JSON.stringify(client)}`).toBe(expected);
  });

  it('reads countries and keeps the exemption note to the cases without a mention of their own', () => {
    expect([paysOf(null), paysOf({ pays: ' be ' }), paysOf({ pays: 'FRA' })]).toEqual(['FR', 'BE', 'FR']);
    expect(['normal', 'franchise', undefined, 'autoliquidation', 'intracom', 'export'].map((c) => zeroRateCallsForArticle293B(c as never))).toEqual([
      true,
      true,
      true,
      false,
      false,
      false,
    ]);
  });
});
