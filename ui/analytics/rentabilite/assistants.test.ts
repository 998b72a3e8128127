import { describe, expect, it } from 'vitest';
import { ASSISTANTS, appendAssistantLines, chooseOption, defaultInputs, scenarioFromAssistant, type Inputs } from './assistants';
import { PACKS, TEMPLATES, addPack, scenarioFromTemplate } from './catalog';
import { emptyScenario } from './model';
import { itemCost, simulerScenario } from './simulate';

const assistant = (id: string) => ASSISTANTS.find((a) => a.id === id)!;
const direct = (items: { quantity: number; unitCostHT: number; wastePct: number }[]) => items.reduce((s, i) => s + itemCost(i), 0);
const tp = assistant('terrassement_vrd');
const generate = (change: (i: Inputs) => Inputs = (i) => i) => tp.generate(change(defaultInputs(tp)));

describe('guided assistants', () => {
  it('earthworks with its defaults: volumes, rotations, twelve items, cost and price', () => {
    const inputs = defaultInputs(tp);
    // The excavator's option carries 65 L, but the field's own default comes after it.
    expect([inputs.gnrLitreJour, inputs.coutPelleJour, inputs.camionM3, inputs.densiteTonneM3]).toEqual([80, 420, 14, 1.7]);
    const out = tp.generate(inputs);
    expect(out.items).toHaveLength(12);
    expect(direct(out.items)).toBeCloseTo(9476.27, 6);
    expect(out.priceHT).toBe(16830);
    expect(out.items.find((i) => i.label === 'Grave 0/31.5')?.quantity).toBe(64);
    expect(out.items.find((i) => i.label === 'Rotations Camion 8x4 deblais')).toMatchObject({ quantity: 5, unit: 'rotation', unitCostHT: 185 });
    expect(out.items.find((i) => i.label === 'Remblai melange en decharge')?.quantity).toBeCloseTo(95.625, 9);
    expect(out.notes).toBe('Assistant TP : Remblai melange, 56.3 m3 foisonnes, 95.6 t a evacuer, 5 rotations Camion 8x4, 64.0 t de Grave 0/31.5 estimees.');
    expect(out.prestation).toBe('45 m3 deblais / 160 m2 plateforme');
    expect(out.tiles.map((t) => t.detail)).toEqual([
      '56.3 m3 foisonnes -> 95.6 t a evacuer',
      '14 m3 utiles, 5 rotations calculees, paye au tour',
      '32.0 m3 poses -> 64.0 t commandees',
      expect.stringMatching(/^420,00\s€\/j, 80 L GNR\/j$/),
    ]);
  });

  it.each([
    ['no material drops both material items', (i: Inputs) => chooseOption(tp, i, 'materiauApportType', 'aucun'), 10, ['Grave 0/31.5', 'Geotextile'], []],
    // The option also sets 0 L of fuel a day.
    ['no excavator drops its item and its fuel', (i: Inputs) => chooseOption(tp, i, 'pelleType', 'aucune'), 10, ['Pelle 8 t', 'GNR engins'], []],
    [
      'billing by the day replaces the rotations',
      (i: Inputs) => chooseOption(tp, i, 'modeCamion', 'jour'),
      12,
      ['Rotations Camion 8x4 deblais'],
      ['Camion Camion 8x4 a la journee'],
    ],
  ])('%s', (_, change, count, gone, added) => {
    const out = generate(change);
    expect(out.items).toHaveLength(count);
    for (const label of gone) expect(out.items.map((i) => i.label)).not.toContain(label);
    for (const label of added) expect(out.items.map((i) => i.label)).toContain(label);
  });

  it('counts a capacity below 1 m3 as 1 m3, and a daily truck at its daily cost', () => {
    expect(generate((i) => ({ ...i, camionM3: '0,5' })).items.find((x) => x.unit === 'rotation')?.quantity).toBe(57);
    const day = generate((i) => chooseOption(tp, i, 'modeCamion', 'jour')).items.find((x) => x.label.endsWith('a la journee'));
    expect(day).toMatchObject({ quantity: 2, unit: 'j', unitCostHT: 780 });
    const aucun = generate((i) => chooseOption(tp, i, 'materiauApportType', 'aucun'));
    expect(aucun.tiles[2]!.detail).toBe('Aucun materiau principal ajoute');
  });

  it('overwrites typed values when the soil type changes', () => {
    const typed = { ...defaultInputs(tp), densiteTonneM3: 3, foisonnementPct: 5, coutDechargeTonne: 99 };
    const chosen = chooseOption(tp, typed, 'deblaiType', 'roche_fracturee');
    expect([chosen.deblaiType, chosen.densiteTonneM3, chosen.foisonnementPct, chosen.coutDechargeTonne]).toEqual(['roche_fracturee', 2.2, 45, 30]);
  });

  it.each([
    ['batiment', 5, 7483.2, 13950],
    ['service', 4, 3270, 7580],
    ['maintenance', 5, 1278, 2630],
    ['commerce', 5, 7670, 9800],
  ])('%s with its defaults: %d items, direct cost %d, price %d', (id, count, cost, price) => {
    const out = assistant(id).generate(defaultInputs(assistant(id)));
    expect(out.items).toHaveLength(count);
    expect(direct(out.items)).toBeCloseTo(cost, 6);
    expect(out.priceHT).toBe(price);
  });

  it('generates a scenario, or appends lines and notes to the edited one', () => {
    const out = assistant('service').generate(defaultInputs(assistant('service')));
    const s = scenarioFromAssistant(out);
    expect(s).toMatchObject({ name: 'Assistant service au forfait', prestation: '50 h mission', mode: 'prix_impose', discountPct: 0, vatPct: 20, priceHT: 7580 });
    expect(simulerScenario(s).directCostHT).toBeCloseTo(3270, 6);
    const appended = appendAssistantLines({ ...emptyScenario(), notes: 'Avant' }, out);
    expect(appended.notes).toBe(`Avant\n${out.notes}`);
    expect(appended.lines).toHaveLength(4);
    expect(appendAssistantLines(emptyScenario(), out).notes).toBe(out.notes);
  });
});

describe('templates and packs', () => {
  it('loads a template as a new scenario at 20 % VAT in imposed-price mode', () => {
    const tpl = TEMPLATES[0]!;
    const s = scenarioFromTemplate(tpl);
    expect(s).toMatchObject({ name: 'TP terrassement / VRD', metier: 'Travaux publics', priceHT: 21000, vatPct: 20, discountPct: 0, mode: 'prix_impose' });
    expect(s.notes).toBe('Modele charge : TP terrassement / VRD. A ajuster avec les couts reels avant decision.');
    expect(s.lines).toHaveLength(17);
    expect(new Set(s.lines.map((l) => l.id)).size).toBe(17);
    // A complete public-works template leaves nothing on the checklist.
    expect(simulerScenario(s).tpChecklist.every((c) => c.done)).toBe(true);
    expect(TEMPLATES.map((t) => t.items.length)).toEqual([17, 5, 4, 4, 4, 4]);
  });

  it('appends a pack to the edited scenario under new ids', () => {
    const base = scenarioFromTemplate(TEMPLATES[1]!);
    const withPack = addPack(addPack(base, PACKS[0]!), PACKS[0]!);
    expect(withPack.lines).toHaveLength(5 + 8);
    expect(new Set(withPack.lines.map((l) => l.id)).size).toBe(13);
    expect(PACKS.map((p) => p.items.length)).toEqual([4, 5, 3, 4, 3, 4]);
  });
});
