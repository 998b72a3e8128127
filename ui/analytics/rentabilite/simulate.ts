// The profitability simulation of one scenario: costs, prices, margin, cash,
// stress test, public-works checklist and diagnostic.
import { CATEGORIES, readNumber as n, type CategoryId, type CostItem, type Scenario } from './model';

export interface ComputedLine extends CostItem {
  totalHT: number;
}

export interface StressCase {
  label: string;
  marginHT: number;
  marginPct: number;
}

export interface ChecklistItem {
  label: string;
  done: boolean;
}

export interface Simulation {
  computedLines: ComputedLine[];
  directCostHT: number;
  overheadHT: number;
  riskHT: number;
  totalCostHT: number;
  breakEvenPriceHT: number;
  targetPriceHT: number;
  basePriceHT: number;
  netRevenueHT: number;
  vatAmount: number;
  revenueTTC: number;
  marginHT: number;
  marginPct: number;
  markupPct: number;
  deltaToTargetHT: number;
  hours: number;
  revenuePerHourHT: number;
  marginPerHourHT: number;
  depositHT: number;
  retentionHT: number;
  cashToFinanceHT: number;
  supplierAdvantageDays: number;
  estimatedFinancingDays: number;
  categoryTotals: { category: CategoryId; totalHT: number }[];
  maxCategoryTotal: number;
  sensitivity: StressCase[];
  tpChecklist: ChecklistItem[];
  alerts: string[];
}

export const itemCost = (i: Pick<CostItem, 'quantity' | 'unitCostHT' | 'wastePct'>) =>
  n(i.quantity) * n(i.unitCostHT) * (1 + n(i.wastePct) / 100);

const STRESS: readonly [string, number, number][] = [
  ['Base', 1, 1],
  ['Prix -5%', 0.95, 1],
  ['Prix -10%', 0.9, 1],
  ['Couts +10%', 1, 1.1],
  ['Couts +20%', 1, 1.2],
  ['Prix -5% / couts +10%', 0.95, 1.1],
];

const CHECKLIST: readonly { label: string; categories: CategoryId[]; words: string[] }[] = [
  { label: 'Equipe et cout journalier', categories: ['main_oeuvre'], words: ['chef', 'conducteur', 'ouvrier', 'manoeuvre', 'equipe'] },
  {
    label: 'Engins : pelle, compacteur, accessoires',
    categories: ['engins', 'materiel'],
    words: ['pelle', 'compacteur', 'cylindre', 'godet', 'dumper', 'chargeuse'],
  },
  { label: 'Camions, rotations, porte-char', categories: ['deplacement'], words: ['camion', 'porte-char', 'benne', 'rotation', 'transport'] },
  { label: 'Carburant : GNR, gasoil, AdBlue', categories: ['carburant'], words: ['gnr', 'gasoil', 'carburant', 'adblue', 'fuel'] },
  {
    label: 'Materiaux : grave, sable, geotextile, beton',
    categories: ['materiaux'],
    words: ['grave', 'sable', 'geotextile', 'beton', 'enrobe', 'canalisation'],
  },
  { label: 'Evacuation, deblais et decharge', categories: ['evacuation'], words: ['deblai', 'decharge', 'evacuation', 'tri', 'inerte'] },
  {
    label: 'Preparation : DICT, implantation, balisage',
    categories: ['preparation'],
    words: ['dict', 'implantation', 'marquage', 'signalisation', 'balisage', 'arrete'],
  },
  { label: 'Controles, sous-traitance, laboratoire', categories: ['sous_traitance'], words: ['controle', 'laboratoire', 'compactage', 'sous-trait'] },
];

const TP_PHRASES = ['travaux publics', 'terrassement', 'assainissement', 'voirie', 'reseau', 'chantier'];

export function isPublicWorks(s: Pick<Scenario, 'name' | 'metier' | 'prestation'>): boolean {
  const text = [s.name, s.metier, s.prestation].map((t) => String(t ?? '')).join(' ').toLowerCase();
  return /(^| )(tp|vrd)( |$)/.test(text) || TP_PHRASES.some((p) => text.includes(p));
}

function labourHours(items: readonly CostItem[]): number {
  let hours = 0;
  for (const i of items) {
    if (i.category !== 'main_oeuvre') continue;
    const unit = String(i.unit ?? '').trim().toLowerCase();
    const factor = ['j', 'jour', 'jours', 'd'].includes(unit) ? 7 : ['sem', 'semaine', 'semaines'].includes(unit) ? 35 : 1;
    hours += n(i.quantity) * factor;
  }
  return hours;
}

export function simulerScenario(s: Scenario): Simulation {
  const items = Array.isArray(s.lines) ? s.lines : [];
  const computedLines = items.map((i) => ({ ...i, totalHT: itemCost(i) }));
  const directCostHT = computedLines.reduce((sum, l) => sum + l.totalHT, 0);
  const overheadHT = (directCostHT * n(s.overheadPct)) / 100;
  const riskHT = ((directCostHT + overheadHT) * n(s.riskPct)) / 100;
  const totalCostHT = directCostHT + overheadHT + riskHT;

  const priceHT = n(s.priceHT);
  const target = n(s.targetMarginPct);
  const netFactor = Math.max(0.01, 1 - n(s.discountPct) / 100);
  const marginFactor = Math.max(0.01, 1 - target / 100);
  const breakEvenPriceHT = totalCostHT / netFactor;
  const targetPriceHT = totalCostHT / marginFactor / netFactor;
  const basePriceHT = s.mode === 'marge_cible' ? targetPriceHT : priceHT;
  const netRevenueHT = basePriceHT * netFactor;
  const vatAmount = (netRevenueHT * n(s.vatPct)) / 100;
  const marginHT = netRevenueHT - totalCostHT;
  const marginPct = netRevenueHT > 0 ? (marginHT / netRevenueHT) * 100 : 0;
  const markupPct = totalCostHT > 0 ? (marginHT / totalCostHT) * 100 : 0;
  const deltaToTargetHT = targetPriceHT - priceHT;

  const hours = labourHours(items);
  const depositHT = (netRevenueHT * n(s.depositPct)) / 100;
  const retentionHT = (netRevenueHT * n(s.retentionPct)) / 100;
  const cashToFinanceHT = Math.max(0, totalCostHT - depositHT);
  const clientDays = n(s.clientDelayDays);
  const supplierDays = n(s.supplierDelayDays);

  const categoryTotals = CATEGORIES.map((c) => ({
    category: c.id,
    totalHT: computedLines.filter((l) => l.category === c.id).reduce((sum, l) => sum + l.totalHT, 0),
  })).filter((c) => c.totalHT > 0);

  const sensitivity = STRESS.map(([label, price, cost]) => {
    const revenue = netRevenueHT * price;
    const margin = revenue - totalCostHT * cost;
    return { label, marginHT: margin, marginPct: revenue > 0 ? (margin / revenue) * 100 : 0 };
  });

  const tpChecklist = CHECKLIST.map((c) => ({
    label: c.label,
    done: items.some(
      (i) => c.categories.includes(i.category) || c.words.some((w) => String(i.label ?? '').toLowerCase().includes(w)),
    ),
  }));

  const alerts: string[] = [];
  const imposed = s.mode !== 'marge_cible';
  if (items.length === 0) alerts.push("Aucun cout direct renseigne : le resultat n'est pas exploitable.");
  if (imposed && !(priceHT > 0)) alerts.push('Prix de vente HT manquant.');
  if (!(totalCostHT > 0)) alerts.push('Cout total nul : renseigner au moins un poste de cout.');
  if (n(s.overheadPct) === 0) alerts.push('Frais generaux a 0 : verifier si les charges fixes sont bien integrees.');
  if (n(s.riskPct) === 0) alerts.push('Provision risque a 0 : fragile sur les prestations longues ou incertaines.');
  if (hours === 0) alerts.push("Aucune heure de main-d'oeuvre : le taux horaire reel ne peut pas etre calcule.");
  if (imposed && priceHT < breakEvenPriceHT) alerts.push('Prix inferieur au seuil de rentabilite.');
  if (marginPct < target) alerts.push("Marge inferieure a l'objectif.");
  if (n(s.discountPct) > 0 && deltaToTargetHT > 0) alerts.push('La remise consomme une partie de la marge cible.');
  if (cashToFinanceHT > Math.max(0, marginHT) && totalCostHT > 0) alerts.push('Besoin de tresorerie superieur a la marge attendue.');
  if (n(s.retentionPct) > 0) alerts.push('Retenue prevue : ne pas confondre rentabilite et tresorerie disponible.');
  const unchecked = tpChecklist.filter((c) => !c.done).map((c) => c.label);
  if (isPublicWorks(s) && unchecked.length > 0)
    alerts.push(`TP : postes a verifier - ${unchecked.slice(0, 4).join(', ')}${unchecked.length > 4 ? '...' : ''}.`);

  return {
    computedLines,
    directCostHT,
    overheadHT,
    riskHT,
    totalCostHT,
    breakEvenPriceHT,
    targetPriceHT,
    basePriceHT,
    netRevenueHT,
    vatAmount,
    revenueTTC: netRevenueHT + vatAmount,
    marginHT,
    marginPct,
    markupPct,
    deltaToTargetHT,
    hours,
    revenuePerHourHT: hours > 0 ? netRevenueHT / hours : 0,
    marginPerHourHT: hours > 0 ? marginHT / hours : 0,
    depositHT,
    retentionHT,
    cashToFinanceHT,
    supplierAdvantageDays: Math.max(0, supplierDays - clientDays),
    estimatedFinancingDays: clientDays > supplierDays ? clientDays - supplierDays : 0,
    categoryTotals,
    maxCategoryTotal: Math.max(1, ...categoryTotals.map((c) => c.totalHT)),
    sensitivity,
    tpChecklist,
    alerts,
  };
}

export type Tone = 'good' | 'near' | 'bad';

/** Green at or above the target, amber within 5 points below it, red lower. */
export function marginTone(marginPct: number, targetPct: number): Tone {
  if (marginPct >= targetPct) return 'good';
  return marginPct >= targetPct - 5 ? 'near' : 'bad';
}

export interface Compared {
  scenario: Scenario;
  result: Simulation;
  current: boolean;
}

/** The edited scenario and the saved ones (saved values win), best margin first, six at most. */
export function compareScenarios(current: Scenario, saved: readonly Scenario[]): Compared[] {
  const all = saved.some((s) => s.id === current.id) ? [...saved] : [current, ...saved];
  const seen = new Set<string>();
  return all
    .filter((s) => (seen.has(s.id) ? false : (seen.add(s.id), true)))
    .map((s) => ({ scenario: s, result: simulerScenario(s), current: s.id === current.id }))
    .sort((a, b) => b.result.marginHT - a.result.marginHT)
    .slice(0, 6);
}

/** What " Export JSON" writes. */
export function exportPayload(s: Scenario, r: Simulation) {
  return {
    scenario: s,
    resultat: {
      chiffre_affaires_ht: r.netRevenueHT,
      cout_total_ht: r.totalCostHT,
      marge_ht: r.marginHT,
      taux_marge: r.marginPct,
      prix_seuil_ht: r.breakEvenPriceHT,
      prix_cible_ht: r.targetPriceHT,
    },
  };
}
