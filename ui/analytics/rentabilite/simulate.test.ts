import { describe, expect, it } from 'vitest';
import '../../core/testing/memoryStorage';
import {
  BOUNDS,
  clampTyped,
  duplicateScenario,
  emptyScenario,
  formatPct,
  readNumber,
  readSaved,
  reportFileName,
  jsonFileName,
  normaliseScenario,
  saveScenario,
  STORAGE_KEY,
  type CostItem,
  type Scenario,
} from './model';
import { compareScenarios, exportPayload, marginTone, simulerScenario } from './simulate';

// Each test gets the global in-memory storage, emptied.
const freshStorage = () => {
  localStorage.clear();
  return localStorage;
};

const item = (over: Partial<CostItem>): CostItem => ({
  id: Math.random().toString(36).slice(2),
  category: 'autre',
  label: 'Poste',
  quantity: 1,
  unit: 'u',
  unitCostHT: 0,
  wastePct: 0,
  ...over,
});

const scenario = (over: Partial<Scenario>): Scenario => ({ ...emptyScenario(), ...over });

// Direct costs 1000, overheads 10 %, risk 5 %, target 20 %, price 1400.
const reference = scenario({
  name: 'Cuisine',
  priceHT: 1400,
  targetMarginPct: 20,
  overheadPct: 10,
  riskPct: 5,
  vatPct: 20,
  lines: [item({ category: 'materiaux', quantity: 4, unitCostHT: 200, wastePct: 25 })],
});

describe('simulerScenario', () => {
  it('prices the reference job: costs, thresholds, margin and the gap to the target', () => {
    const r = simulerScenario(reference);
    expect(r.directCostHT).toBeCloseTo(1000, 9);
    expect(r.totalCostHT).toBeCloseTo(1155, 9);
    expect(r.breakEvenPriceHT).toBeCloseTo(1155, 9);
    expect(r.targetPriceHT).toBeCloseTo(1443.75, 9);
    expect(r.marginHT).toBeCloseTo(245, 9);
    expect(r.marginPct).toBeCloseTo(17.5, 9);
    expect(r.deltaToTargetHT).toBeCloseTo(43.75, 9);
    expect(r.revenueTTC).toBeCloseTo(1680, 9);
    expect(r.alerts).toContain("Marge inferieure a l'objectif.");
    expect(marginTone(r.marginPct, 20)).toBe('near');
    // In target-margin mode the price follows: the margin is the target exactly.
    const target = simulerScenario({ ...reference, mode: 'marge_cible' });
    expect(target.netRevenueHT).toBeCloseTo(1443.75, 9);
    expect(target.marginPct).toBeCloseTo(20, 9);
    expect(target.alerts).not.toContain("Marge inferieure a l'objectif.");
  });

  it.each([
    // discount, price, expected net revenue, expected break-even
    [10, 1000, 900, 1155 / 0.9],
    [80, 1000, 200, 1155 / 0.2],
    [0, 1000, 1000, 1155],
  ])('a discount of %d %% on %d gives a net revenue of %d', (discountPct, priceHT, net, breakEven) => {
    const r = simulerScenario({ ...reference, discountPct, priceHT });
    expect(r.netRevenueHT).toBeCloseTo(net, 9);
    expect(r.breakEvenPriceHT).toBeCloseTo(breakEven, 9);
  });

  it.each([
    ['targetMarginPct', '100', 90],
    ['discountPct', '100', 80],
    ['retentionPct', '45', 30],
    ['overheadPct', '-3', 0],
    ['riskPct', 'abc', 0],
    ['clientDelayDays', '12,5', 12.5],
  ] as const)('a typed %s of %s is held at %d', (key, typed, held) => {
    expect(clampTyped(typed, BOUNDS[key])).toBe(held);
  });

  it.each([
    // unit, quantity, hours
    ['j', 2, 14],
    [' Semaine ', 1, 35],
    ['jours', 1, 7],
    ['d', 1, 7],
    ['sem', 2, 70],
    ['h', 3.5, 3.5],
    ['forfait', 1, 1],
  ])('a labour item of %s x %d counts %d hours', (unit, quantity, hours) => {
    const r = simulerScenario(scenario({ lines: [item({ category: 'main_oeuvre', unit, quantity, unitCostHT: 10 })] }));
    expect(r.hours).toBe(hours);
  });

  it('counts 49 hours for 2 days and 1 week, only on labour items', () => {
    const r = simulerScenario(
      scenario({
        priceHT: 4900,
        lines: [
          item({ category: 'main_oeuvre', unit: 'j', quantity: 2, unitCostHT: 300 }),
          item({ category: 'main_oeuvre', unit: 'semaine', quantity: 1, unitCostHT: 1000 }),
          item({ category: 'materiel', unit: 'j', quantity: 5, unitCostHT: 10 }),
        ],
      }),
    );
    expect(r.hours).toBe(49);
    expect(r.revenuePerHourHT).toBeCloseTo(100, 9);
  });

  it('reads stored values as numbers: text with a comma, and 0 for anything else', () => {
    expect([readNumber(12.5), readNumber('12,5'), readNumber('1,5,3'), readNumber(null), readNumber('x'), readNumber(NaN)]).toEqual([
      12.5, 12.5, 0, 0, 0, 0,
    ]);
    const r = simulerScenario(scenario({ priceHT: '1500,5' as unknown as number, lines: [item({ quantity: '2' as unknown as number, unitCostHT: 100 })] }));
    expect(r.netRevenueHT).toBeCloseTo(1500.5, 9);
    expect(r.directCostHT).toBe(200);
  });

  it('lists the whole diagnostic of an empty scenario in order', () => {
    expect(simulerScenario(emptyScenario()).alerts).toEqual([
      "Aucun cout direct renseigne : le resultat n'est pas exploitable.",
      'Prix de vente HT manquant.',
      'Cout total nul : renseigner au moins un poste de cout.',
      'Frais generaux a 0 : verifier si les charges fixes sont bien integrees.',
      'Provision risque a 0 : fragile sur les prestations longues ou incertaines.',
      "Aucune heure de main-d'oeuvre : le taux horaire reel ne peut pas etre calcule.",
    ]);
  });

  it('warns on discount, cash and retention, and names the public-works items to check', () => {
    const r = simulerScenario(
      scenario({
        name: 'Plateforme VRD',
        priceHT: 1200,
        discountPct: 5,
        targetMarginPct: 30,
        overheadPct: 10,
        riskPct: 5,
        retentionPct: 5,
        lines: [item({ category: 'main_oeuvre', label: 'Equipe', unit: 'j', quantity: 1, unitCostHT: 500 }), item({ label: 'Location pelle', unitCostHT: 400 })],
      }),
    );
    expect(r.alerts.slice(-5)).toEqual([
      "Marge inferieure a l'objectif.",
      'La remise consomme une partie de la marge cible.',
      'Besoin de tresorerie superieur a la marge attendue.',
      'Retenue prevue : ne pas confondre rentabilite et tresorerie disponible.',
      'TP : postes a verifier - Camions, rotations, porte-char, Carburant : GNR, gasoil, AdBlue, Materiaux : grave, sable, geotextile, beton, Evacuation, deblais et decharge....',
    ]);
    expect(r.tpChecklist.filter((c) => c.done).map((c) => c.label)).toEqual(['Equipe et cout journalier', 'Engins : pelle, compacteur, accessoires']);
  });

  it.each([
    ['Chantier Dupont', true],
    ['tp', true],
    ['Lot VRD Nord', true],
    ['Reseau eau', true],
    ['ATP conseil', false],
    ['vrd-lot', false],
    ['Peinture', false],
  ])('"%s" is a public-works job: %s', (name, expected) => {
    const r = simulerScenario(scenario({ name, priceHT: 100, overheadPct: 1, riskPct: 1, lines: [item({ category: 'main_oeuvre', unitCostHT: 10 })] }));
    expect(r.alerts.some((a) => a.startsWith('TP : postes a verifier'))).toBe(expected);
  });

  it('stress-tests six cases and totals categories in their order', () => {
    const r = simulerScenario({ ...reference, lines: [...reference.lines, item({ category: 'main_oeuvre', unit: 'h', quantity: 0 })] });
    expect(r.sensitivity.map((c) => c.label)).toEqual(['Base', 'Prix -5%', 'Prix -10%', 'Couts +10%', 'Couts +20%', 'Prix -5% / couts +10%']);
    const last = r.sensitivity[5]!;
    expect(last.marginHT).toBeCloseTo(1400 * 0.95 - 1155 * 1.1, 9);
    expect(last.marginPct).toBeCloseTo(((1330 - 1270.5) / 1330) * 100, 9);
    expect(r.categoryTotals).toEqual([{ category: 'materiaux', totalHT: 1000 }]);
    expect(r.maxCategoryTotal).toBe(1000);
    expect(r.cashToFinanceHT).toBeCloseTo(1155, 9);
  });

  it('finances the gap when the client pays later than the suppliers', () => {
    const later = simulerScenario({ ...reference, clientDelayDays: 45, supplierDelayDays: 15, depositPct: 30 });
    expect([later.estimatedFinancingDays, later.supplierAdvantageDays]).toEqual([30, 0]);
    expect(later.cashToFinanceHT).toBeCloseTo(1155 - 420, 9);
    const earlier = simulerScenario({ ...reference, clientDelayDays: 10, supplierDelayDays: 30 });
    expect([earlier.estimatedFinancingDays, earlier.supplierAdvantageDays]).toEqual([0, 20]);
  });
});

describe('saved scenarios, files and formats', () => {
  it('opens unreadable storage as an empty list and overwrites it on the next save', () => {
    const storage = freshStorage();
    storage.setItem(STORAGE_KEY, '{not json');
    expect(readSaved(storage)).toEqual([]);
    storage.setItem(STORAGE_KEY, '{"a": 1}');
    expect(readSaved(storage)).toEqual([]);
    const list = saveScenario(reference, readSaved(storage), storage);
    expect(JSON.parse(storage.getItem(STORAGE_KEY)!).map((s: Scenario) => s.id)).toEqual([reference.id]);
    expect(list[0]!.updatedAt >= reference.updatedAt).toBe(true);
  });

  it('replaces a scenario of the same id and keeps the most recent first', () => {
    const storage = freshStorage();
    const old = { ...scenario({ name: 'Ancien' }), updatedAt: '2020-01-01T00:00:00.000Z' };
    storage.setItem(STORAGE_KEY, JSON.stringify([old]));
    let list = saveScenario(reference, readSaved(storage), storage);
    list = saveScenario({ ...reference, name: 'Cuisine v2' }, list, storage);
    expect(readSaved(storage).map((s) => s.name)).toEqual(['Cuisine v2', 'Ancien']);
    expect(list).toHaveLength(2);
  });

  it('compares the edited scenario with the saved ones, a saved one with its saved values', () => {
    const saved = Array.from({ length: 7 }, (_, i) => ({ ...reference, id: `s${i}`, name: `S${i}`, priceHT: 1200 + i * 100 }));
    const edited = { ...saved[0]!, priceHT: 99999 };
    const rows = compareScenarios(edited, saved);
    expect(rows).toHaveLength(6);
    expect(rows.map((r) => r.scenario.name)).toEqual(['S6', 'S5', 'S4', 'S3', 'S2', 'S1']);
    const fresh = compareScenarios({ ...reference, id: 'new', priceHT: 5000 }, saved.slice(0, 2));
    expect(fresh.map((r) => [r.scenario.id, r.current])).toEqual([
      ['new', true],
      ['s1', false],
      ['s0', false],
    ]);
  });

  it('reads a hand-edited saved scenario into one the page can edit', () => {
    const raw = { id: 'abc', name: 7, priceHT: '1 200', discountPct: '12,5', mode: 'autre', lines: [{ category: 'inconnue', quantity: '2,5', unitCostHT: 10 }, null] };
    const s = normaliseScenario(raw as unknown as Scenario);
    expect([s.id, s.name, s.priceHT, s.discountPct, s.mode, s.vatPct]).toEqual(['abc', '', 0, 12.5, 'prix_impose', 0]);
    expect(s.lines).toHaveLength(1);
    expect(s.lines[0]).toMatchObject({ category: 'autre', quantity: 2.5, unitCostHT: 10, label: '', unit: '' });
    expect(normaliseScenario({ id: 'x' } as Scenario).lines).toEqual([]);
  });

  it('duplicates with new ids and " - copie"', () => {
    const copy = duplicateScenario(reference);
    expect(copy.name).toBe('Cuisine - copie');
    expect(copy.id).not.toBe(reference.id);
    expect(copy.id).toHaveLength(21);
    expect(copy.lines[0]!.id).not.toBe(reference.lines[0]!.id);
    expect(copy.lines[0]!.unitCostHT).toBe(200);
  });

  it.each([
    ['Étude Été', '-tude-t--rapport.pdf', '-tude-t-.json'],
    ['éèà', '--rapport.pdf', '-.json'],
    ['', 'rentabilite-rapport.pdf', 'rentabilite.json'],
    ['Lot 2 / VRD', 'lot-2-vrd-rapport.pdf', 'lot-2-vrd.json'],
  ])('names the files of "%s"', (name, report, json) => {
    expect([reportFileName(name), jsonFileName(name)]).toEqual([report, json]);
  });

  it('exports the scenario with the French result names, and writes rates with a comma', () => {
    const payload = exportPayload(reference, simulerScenario(reference));
    expect(payload.resultat).toEqual({
      chiffre_affaires_ht: 1400,
      cout_total_ht: expect.closeTo(1155, 9),
      marge_ht: expect.closeTo(245, 9),
      taux_marge: expect.closeTo(17.5, 9),
      prix_seuil_ht: expect.closeTo(1155, 9),
      prix_cible_ht: expect.closeTo(1443.75, 9),
    });
    expect([formatPct(28, 1), formatPct(17.5, 1), formatPct(5.5), formatPct(12)]).toEqual(['28,0 %', '17,5 %', '6 %', '12 %']);
  });
});
