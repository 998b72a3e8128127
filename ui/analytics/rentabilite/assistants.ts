// Guided assistants: field quantities of a trade turned into cost items, a
// recommended price and the settings of a scenario.
import { newId, nowIso } from '../../core/ids';
import { formatEuro } from '../../core/format';
import { readNumber, withNewIds, type CategoryId, type CostItem, type Scenario } from './model';
import { itemCost } from './simulate';

export interface FieldOption {
  value: string;
  label: string;
  description: string;
  /** Copied into the named fields when the option is chosen. */
  values: Record<string, number>;
}

export interface AssistantField {
  key: string;
  label: string;
  group?: string;
  unit?: string;
  /** A number field's default, or a choice field's default option. */
  default: number | string;
  min?: number;
  max?: number;
  step?: number;
  help?: string;
  options?: readonly FieldOption[];
}

type ItemData = Omit<CostItem, 'id'>;
export type Inputs = Record<string, number | string>;

export interface Tile {
  title: string;
  label: string;
  detail: string;
}

export interface AssistantOutput {
  name: string;
  metier: string;
  prestation: string;
  priceHT: number;
  targetMarginPct: number;
  overheadPct: number;
  riskPct: number;
  depositPct: number;
  retentionPct: number;
  clientDelayDays: number;
  supplierDelayDays: number;
  notes: string;
  items: ItemData[];
  tiles: Tile[];
}

export interface Assistant {
  id: string;
  label: string;
  objective: string;
  advice: readonly string[];
  fields: readonly AssistantField[];
  /** Overheads, risk and margin the assistant prices with, in percent. */
  rates: { overhead: number; risk: number; margin: number };
  generate: (inputs: Inputs) => AssistantOutput;
}

const it = (category: CategoryId, label: string, quantity: number, unit: string, unitCostHT: number, wastePct: number): ItemData => ({
  category,
  label,
  quantity,
  unit,
  unitCostHT,
  wastePct,
});

const EUR = (min = 0, step = 10) => ({ unit: 'EUR', min, step });

/** (D + overheads + risk) at the margin rate, to the nearest 10. */
export function recommendedPrice(items: readonly ItemData[], rates: Assistant['rates']): number {
  const d = items.reduce((sum, i) => sum + itemCost(i), 0);
  const withOverheads = d + (d * rates.overhead) / 100;
  const cost = withOverheads + (withOverheads * rates.risk) / 100;
  return Math.round(cost / Math.max(0.01, 1 - rates.margin / 100) / 10) * 10;
}

const kept = (items: ItemData[]) => items.filter((i) => i.quantity > 0 && i.unitCostHT > 0);
const oneDecimal = (v: number) => v.toFixed(1);

const SOILS: readonly FieldOption[] = [
  ['terre_vegetale', 'Terre vegetale', 'Legere, souvent reutilisable si propre. Base indicative a ajuster selon humidite.', 1.25, 20, 14],
  ['terre_argileuse', 'Terre argileuse', "Plus lourde et sensible a l'eau, avec foisonnement plus fort.", 1.8, 30, 18],
  ['graveleux', 'Terre graveleuse / tout-venant', 'Deblai courant de plateforme, densite elevee et foisonnement modere.', 1.9, 20, 16],
  ['remblai_melange', 'Remblai melange', "Cas prudent si la nature exacte n'est pas connue.", 1.7, 25, 22],
  ['roche_fracturee', 'Roche fracturee', 'Tres lourd, fort foisonnement et couts de traitement plus hauts.', 2.2, 45, 30],
  ['beton', 'Beton concasse / gravats inertes', 'Faible foisonnement mais densite forte, filiere inerte specifique.', 2.4, 8, 35],
  ['enrobe', 'Enrobe / fraisat', 'A isoler des autres terres, traitement et recyclage a verifier.', 2.35, 10, 45],
].map(([value, label, description, d, f, c]) => ({
  value: value as string,
  label: label as string,
  description: description as string,
  values: { densiteTonneM3: d as number, foisonnementPct: f as number, coutDechargeTonne: c as number },
}));

const MATERIALS: readonly FieldOption[] = [
  ['grave_0315', 'Grave 0/31.5', 'Plateforme, voirie legere, fond de forme.', 2, 18],
  ['grave_020', 'Grave 0/20', 'Reglage plus fin, finition de plateforme.', 2, 22],
  ['concasse_2040', 'Concasse 20/40', 'Drainage, couche drainante, massif filtrant.', 1.8, 24],
  ['sable', 'Sable', 'Lit de pose, reglage ou remblaiement technique.', 1.6, 26],
  ['terre_vegetale_apport', "Terre vegetale d'apport", 'Remise en etat, espaces verts, modelage.', 1.25, 28],
  ['enrobe_apport', 'Enrobe a chaud', 'Couche bitumineuse, prix a confirmer avec centrale.', 2.35, 88],
  ['aucun', 'Aucun apport', 'Terrassement sans materiau principal a poser.', 0, 0],
].map(([value, label, description, d, p]) => ({
  value: value as string,
  label: label as string,
  description: description as string,
  values: { densiteApportTonneM3: d as number, prixMateriauTonne: p as number },
}));

const TRUCKS: readonly FieldOption[] = [
  ['4x2', 'Camion 4x2', 'Petits acces, petites rotations.', 8, 120, 520],
  ['6x4', 'Camion 6x4', 'Chantier courant, capacite moyenne.', 10, 150, 650],
  ['8x4', 'Camion 8x4', 'Standard TP, bon compromis capacite / accessibilite.', 14, 185, 780],
  ['semi_2_essieux', 'Semi benne 2 essieux', 'Gros volumes si acces et aire de manoeuvre possibles.', 22, 260, 950],
  ['semi_3_essieux', 'Semi benne 3 essieux', 'Gros tonnage, a verifier selon voirie et chargement.', 26, 300, 1050],
  ['benne_remorque', 'Benne + remorque', 'Tres gros volume sur site accessible.', 32, 340, 1150],
].map(([value, label, description, m3, rot, day]) => ({
  value: value as string,
  label: label as string,
  description: description as string,
  values: { camionM3: m3 as number, coutRotation: rot as number, coutCamionJour: day as number },
}));

const BILLING: readonly FieldOption[] = [
  { value: 'rotation', label: 'Paye au tour', description: 'Le systeme calcule le nombre de rotations depuis le volume foisonne.', values: {} },
  { value: 'jour', label: 'Paye a la journee', description: 'Le cout camion est base sur la duree chantier, utile si camion dedie.', values: {} },
];

const EXCAVATORS: readonly FieldOption[] = [
  ['mini_25', 'Mini-pelle 2,5 t', 'Petits acces, reseaux, finition.', 230, 25],
  ['pelle_5', 'Pelle 5 t', 'Petits terrassements et VRD legere.', 310, 40],
  ['pelle_8', 'Pelle 8 t', 'Chantier TP courant.', 420, 65],
  ['pelle_14', 'Pelle 14 t', 'Production plus forte, terrassement moyen.', 620, 105],
  ['pelle_21', 'Pelle 21 t', 'Gros terrassement, acces lourd requis.', 820, 150],
  ['aucune', 'Aucune pelle', 'Aucun cout de pelle ajoute.', 0, 0],
].map(([value, label, description, cost, gnr]) => ({
  value: value as string,
  label: label as string,
  description: description as string,
  values: { coutPelleJour: cost as number, gnrLitreJour: gnr as number },
}));

const COMPACTION: readonly FieldOption[] = [
  ['plaque', 'Plaque vibrante', 'Petites surfaces, tranchees, finition.', 45],
  ['pilonneuse', 'Pilonneuse', 'Tranchees et zones etroites.', 55],
  ['cylindre_15', 'Cylindre 1,5 t', 'Plateforme legere et acces limites.', 130],
  ['cylindre_3', 'Cylindre 3 t', 'Plateforme et voirie legere.', 190],
  ['aucun', 'Aucun compactage', 'Aucun compacteur ajoute.', 0],
].map(([value, label, description, cost]) => ({
  value: value as string,
  label: label as string,
  description: description as string,
  values: { coutCompacteurJour: cost as number },
}));

const optionOf = (options: readonly FieldOption[], value: unknown): FieldOption =>
  options.find((o) => o.value === value) ?? options[0]!;

const G1 = 'Equipe et duree';
const G2 = 'Deblais et evacuation';
const G3 = 'Materiaux poses';
const G4 = 'Camions et transport';
const G5 = 'Engins et carburant';
const G6 = 'Frais chantier';

const terrassement: Assistant = {
  id: 'terrassement_vrd',
  label: 'Terrassement / VRD',
  objective: 'Partir des quantites terrain : jours, equipe, m3, m2, tonnes, engins, camions et carburants.',
  advice: [
    "Le volume extrait n'est pas le volume evacue : appliquer le foisonnement.",
    'Les engins ne coutent pas seulement la location : ajouter transport, GNR, accessoires et compactage.',
    'Les camions doivent etre chiffres en rotations ou en jours avec chauffeur.',
    'DICT, implantation, balisage, decharge et controles peuvent ruiner la marge s\'ils sont oublies.',
  ],
  fields: [
    { group: G1, key: 'jours', label: 'Duree chantier', unit: 'j', default: 2, min: 0, step: 0.5 },
    { group: G1, key: 'ouvriers', label: 'Ouvriers VRD', unit: 'pers.', default: 2, min: 0, step: 1 },
    { group: G1, key: 'coutOuvrierJour', label: 'Cout ouvrier / jour', ...EUR(), default: 290 },
    { group: G1, key: 'coutChefJour', label: 'Chef equipe / jour', ...EUR(), default: 420 },
    { group: G1, key: 'coutConducteurJour', label: 'Conducteur engin / jour', ...EUR(), default: 360 },
    { group: G2, key: 'deblaiType', label: 'Nature du deblai', default: 'remblai_melange', options: SOILS },
    { group: G2, key: 'volumeM3', label: 'Deblais a enlever', unit: 'm3', default: 45, min: 0, step: 1 },
    { group: G2, key: 'foisonnementPct', label: 'Foisonnement applique', unit: '%', default: 25, min: 0, max: 80, step: 1, help: 'Auto selon la nature, modifiable si besoin.' },
    { group: G2, key: 'densiteTonneM3', label: 'Densite deblai', unit: 't/m3', default: 1.7, min: 0, step: 0.1, help: 'Transforme les m3 en tonnes de decharge.' },
    { group: G2, key: 'coutDechargeTonne', label: 'Decharge / tonne', ...EUR(0, 1), default: 22 },
    { group: G3, key: 'materiauApportType', label: 'Materiau a poser', default: 'grave_0315', options: MATERIALS },
    { group: G3, key: 'surfaceM2', label: 'Surface a traiter', unit: 'm2', default: 160, min: 0, step: 1 },
    { group: G3, key: 'epaisseurCm', label: 'Epaisseur posee', unit: 'cm', default: 20, min: 0, step: 1 },
    { group: G3, key: 'densiteApportTonneM3', label: 'Densite apport', unit: 't/m3', default: 2, min: 0, step: 0.1, help: 'Convertit surface x epaisseur en tonnes.' },
    { group: G3, key: 'prixMateriauTonne', label: 'Prix materiau / t', ...EUR(0, 1), default: 18 },
    { group: G4, key: 'camionType', label: 'Type de camion', default: '8x4', options: TRUCKS },
    { group: G4, key: 'modeCamion', label: 'Facturation camion', default: 'rotation', options: BILLING },
    { group: G4, key: 'camionM3', label: 'Capacite retenue', unit: 'm3', default: 14, min: 1, step: 1, help: 'Auto selon camion, ajustable si chargement limite.' },
    { group: G4, key: 'coutRotation', label: 'Cout / rotation', ...EUR(), default: 185 },
    { group: G4, key: 'coutCamionJour', label: 'Cout camion / jour', ...EUR(), default: 780 },
    { group: G5, key: 'pelleType', label: 'Type de pelle', default: 'pelle_8', options: EXCAVATORS },
    { group: G5, key: 'coutPelleJour', label: 'Pelle location / jour', ...EUR(), default: 420 },
    { group: G5, key: 'compactageType', label: 'Compactage', default: 'cylindre_15', options: COMPACTION },
    { group: G5, key: 'coutCompacteurJour', label: 'Compacteur / jour', ...EUR(), default: 130 },
    { group: G5, key: 'gnrLitreJour', label: 'GNR engins / jour', unit: 'L', default: 80, min: 0, step: 5 },
    { group: G5, key: 'prixGnr', label: 'Prix GNR / L', ...EUR(0, 0.05), default: 1.45 },
    { group: G6, key: 'preparationForfait', label: 'DICT, implantation, balisage', ...EUR(), default: 680 },
    { group: G6, key: 'controleForfait', label: 'Controle compactage', ...EUR(), default: 280 },
  ],
  rates: { overhead: 13, risk: 10, margin: 30 },
  generate(inputs) {
    const v = (k: string) => readNumber(inputs[k]);
    const soil = optionOf(SOILS, inputs.deblaiType);
    const material = optionOf(MATERIALS, inputs.materiauApportType);
    const truck = optionOf(TRUCKS, inputs.camionType);
    const billing = optionOf(BILLING, inputs.modeCamion);
    const excavator = optionOf(EXCAVATORS, inputs.pelleType);
    const compaction = optionOf(COMPACTION, inputs.compactageType);
    const jours = v('jours');
    const swollen = v('volumeM3') * (1 + v('foisonnementPct') / 100);
    const tonnes = swollen * v('densiteTonneM3');
    const rotations = Math.ceil(swollen / Math.max(1, v('camionM3')));
    const laid = (v('surfaceM2') * v('epaisseurCm')) / 100;
    const materialTonnes = laid * v('densiteApportTonneM3');
    const laysMaterial = material.value !== 'aucun';
    const truckItem =
      billing.value === 'jour'
        ? it('deplacement', `Camion ${truck.label} a la journee`, jours, 'j', v('coutCamionJour'), 0)
        : it('deplacement', `Rotations ${truck.label} deblais`, rotations, 'rotation', v('coutRotation'), 0);
    const items = kept([
      it('main_oeuvre', "Chef d'equipe TP", jours, 'j', v('coutChefJour'), 0),
      it('main_oeuvre', "Conducteur d'engin", jours, 'j', v('coutConducteurJour'), 0),
      it('main_oeuvre', 'Ouvriers VRD', jours * v('ouvriers'), 'j', v('coutOuvrierJour'), 0),
      it('engins', excavator.label, jours, 'j', v('coutPelleJour'), 0),
      it('engins', compaction.label, jours, 'j', v('coutCompacteurJour'), 0),
      truckItem,
      it('carburant', 'GNR engins', jours * v('gnrLitreJour'), 'L', v('prixGnr'), 8),
      it('evacuation', `${soil.label} en decharge`, tonnes, 't', v('coutDechargeTonne'), 0),
      it('materiaux', material.label, laysMaterial ? materialTonnes : 0, 't', v('prixMateriauTonne'), 5),
      it('materiaux', 'Geotextile', laysMaterial ? v('surfaceM2') : 0, 'm2', 1.2, 8),
      it('preparation', 'DICT / implantation / signalisation', 1, 'forfait', v('preparationForfait'), 0),
      it('sous_traitance', 'Controle compactage / laboratoire', 1, 'forfait', v('controleForfait'), 0),
    ]);
    const [V, T, M] = [oneDecimal(swollen), oneDecimal(tonnes), oneDecimal(materialTonnes)];
    return {
      name: 'Assistant TP terrassement / VRD',
      metier: 'Travaux publics',
      prestation: `${v('volumeM3')} m3 deblais / ${v('surfaceM2')} m2 plateforme`,
      priceHT: recommendedPrice(items, { overhead: 13, risk: 10, margin: 30 }),
      targetMarginPct: 30,
      overheadPct: 13,
      riskPct: 10,
      depositPct: 30,
      retentionPct: 5,
      clientDelayDays: 45,
      supplierDelayDays: 15,
      notes: `Assistant TP : ${soil.label}, ${V} m3 foisonnes, ${T} t a evacuer, ${rotations} rotations ${truck.label}, ${M} t de ${material.label} estimees.`,
      items,
      tiles: [
        { title: 'Nature / poids', label: soil.label, detail: `${V} m3 foisonnes -> ${T} t a evacuer` },
        {
          title: 'Camion',
          label: truck.label,
          detail: `${v('camionM3')} m3 utiles, ${rotations} rotations calculees, ${billing.label.toLowerCase()}`,
        },
        {
          title: 'Apport',
          label: material.label,
          detail: laysMaterial ? `${oneDecimal(laid)} m3 poses -> ${M} t commandees` : 'Aucun materiau principal ajoute',
        },
        { title: 'Engin', label: excavator.label, detail: `${formatEuro(v('coutPelleJour'))}/j, ${v('gnrLitreJour')} L GNR/j` },
      ],
    };
  },
};

const num = (key: string, label: string, unit: string, def: number, step: number, max?: number): AssistantField => ({
  key,
  label,
  unit,
  default: def,
  min: 0,
  max,
  step,
});

const batiment: Assistant = {
  id: 'batiment',
  label: 'Batiment / second oeuvre',
  objective: "Chiffrer depuis la surface, les jours d'equipe, les fournitures au m2, protections, location et evacuation.",
  advice: [
    'Toujours inclure preparation, protections, consommables et nettoyage.',
    'La surface utile ne suffit pas : prevoir pertes et reprises.',
    'Verifier location, stationnement, evacuation gravats et finitions.',
  ],
  fields: [
    num('surfaceM2', 'Surface traitee', 'm2', 80, 1),
    num('jours', 'Duree chantier', 'j', 5, 0.5),
    num('ouvriers', "Nombre d'artisans", 'pers.', 2, 1),
    num('coutJour', 'Cout artisan / jour', 'EUR', 330, 10),
    num('materiauxM2', 'Fournitures / m2', 'EUR', 38, 1),
    num('pertePct', 'Pertes fournitures', '%', 8, 1, 50),
    num('protectionM2', 'Protection / m2', 'EUR', 2.5, 0.5),
    num('locationJour', 'Materiel location / jour', 'EUR', 70, 10),
    num('evacuationForfait', 'Evacuation gravats', 'EUR', 350, 10),
    num('sousTraitance', 'Sous-traitance', 'EUR', 0, 50),
  ],
  rates: { overhead: 15, risk: 7, margin: 34 },
  generate(inputs) {
    const v = (k: string) => readNumber(inputs[k]);
    const items = kept([
      it('main_oeuvre', 'Equipe pose / production', v('jours') * v('ouvriers'), 'j', v('coutJour'), 0),
      it('materiaux', 'Fournitures principales', v('surfaceM2'), 'm2', v('materiauxM2'), v('pertePct')),
      it('preparation', 'Protections chantier', v('surfaceM2'), 'm2', v('protectionM2'), 0),
      it('materiel', 'Location materiel', v('jours'), 'j', v('locationJour'), 0),
      it('evacuation', 'Evacuation gravats / nettoyage', 1, 'forfait', v('evacuationForfait'), 0),
      it('sous_traitance', 'Sous-traitance specifique', v('sousTraitance') > 0 ? 1 : 0, 'forfait', v('sousTraitance'), 0),
    ]);
    return {
      name: 'Assistant batiment second oeuvre',
      metier: 'Batiment',
      prestation: `${v('surfaceM2')} m2 second oeuvre`,
      priceHT: recommendedPrice(items, { overhead: 15, risk: 7, margin: 34 }),
      targetMarginPct: 34,
      overheadPct: 15,
      riskPct: 7,
      depositPct: 30,
      retentionPct: 5,
      clientDelayDays: 30,
      supplierDelayDays: 15,
      notes: 'Assistant batiment : verifier acces, stationnement, protections existantes, reprises support et evacuation.',
      items,
      tiles: [],
    };
  },
};

const commerce: Assistant = {
  id: 'commerce',
  label: 'Commerce / revente',
  objective: 'Construire le prix avec achat, transport, preparation, casse, SAV, stock et remise.',
  advice: [
    'Ne pas confondre marge brute produit et marge nette apres logistique.',
    'Prevoir casse, retours, SAV, stockage et temps de preparation.',
    'Les remises doivent etre absorbees par le prix cible.',
  ],
  fields: [
    num('quantite', 'Quantite vendue', 'u', 100, 1),
    num('achatUnitaire', 'Achat unitaire', 'EUR', 62, 1),
    num('prixVenteUnitaire', 'Prix vente unitaire vise', 'EUR', 98, 1),
    num('transport', 'Transport / livraison', 'EUR', 520, 10),
    num('cassePct', 'Casse / pertes', '%', 2, 1, 30),
    num('preparationH', 'Preparation commande', 'h', 10, 1),
    num('coutH', 'Cout horaire interne', 'EUR', 38, 1),
    num('stockage', 'Stockage / financement', 'EUR', 250, 10),
    num('savPct', 'SAV previsionnel', '% CA', 2, 1, 20),
  ],
  rates: { overhead: 10, risk: 4, margin: 28 },
  generate(inputs) {
    const v = (k: string) => readNumber(inputs[k]);
    const revenue = v('quantite') * v('prixVenteUnitaire');
    const items = kept([
      it('materiaux', 'Achat marchandises', v('quantite'), 'u', v('achatUnitaire'), v('cassePct')),
      it('deplacement', 'Transport / livraison', 1, 'forfait', v('transport'), 0),
      it('main_oeuvre', 'Preparation commande', v('preparationH'), 'h', v('coutH'), 0),
      it('autre', 'Stockage / financement stock', 1, 'forfait', v('stockage'), 0),
      it('autre', 'SAV previsionnel', 1, 'forfait', (revenue * v('savPct')) / 100, 0),
    ]);
    return {
      name: 'Assistant commerce / revente',
      metier: 'Commerce',
      prestation: `${v('quantite')} unites vendues`,
      priceHT: revenue,
      targetMarginPct: 28,
      overheadPct: 10,
      riskPct: 4,
      depositPct: 50,
      retentionPct: 0,
      clientDelayDays: 15,
      supplierDelayDays: 30,
      notes: 'Assistant commerce : surveiller remise, stock immobilise, retours, casse et SAV.',
      items,
      tiles: [],
    };
  },
};

const service: Assistant = {
  id: 'service',
  label: 'Service / mission',
  objective: 'Transformer heures, pilotage, outils, sous-traitance et risque en prix forfaitaire.',
  advice: [
    "Ajouter cadrage, gestion projet, relecture et marge d'imprevus.",
    'Le cout horaire interne doit inclure salaire charge, charges fixes et non-productif.',
    'Un forfait sans risque ou sans temps de pilotage est souvent sous-vendu.',
  ],
  fields: [
    num('heuresProd', 'Heures production', 'h', 42, 1),
    num('coutHProd', 'Cout horaire production', 'EUR', 55, 1),
    num('heuresPilotage', 'Heures pilotage', 'h', 8, 1),
    num('coutHPilotage', 'Cout horaire pilotage', 'EUR', 65, 1),
    num('outils', 'Logiciels / outils', 'EUR', 220, 10),
    num('sousTraitance', 'Sous-traitance', 'EUR', 0, 50),
    num('qualiteH', 'Controle qualite', 'h', 4, 1),
  ],
  rates: { overhead: 18, risk: 8, margin: 45 },
  generate(inputs) {
    const v = (k: string) => readNumber(inputs[k]);
    const items = kept([
      it('main_oeuvre', 'Production', v('heuresProd'), 'h', v('coutHProd'), 0),
      it('main_oeuvre', 'Pilotage / relation client', v('heuresPilotage'), 'h', v('coutHPilotage'), 0),
      it('logiciel', 'Logiciels / outils projet', 1, 'forfait', v('outils'), 0),
      it('sous_traitance', 'Sous-traitance', v('sousTraitance') > 0 ? 1 : 0, 'forfait', v('sousTraitance'), 0),
      it('autre', 'Controle qualite / relecture', v('qualiteH'), 'h', v('coutHProd'), 0),
    ]);
    return {
      name: 'Assistant service au forfait',
      metier: 'Service',
      prestation: `${v('heuresProd') + v('heuresPilotage')} h mission`,
      priceHT: recommendedPrice(items, { overhead: 18, risk: 8, margin: 45 }),
      targetMarginPct: 45,
      overheadPct: 18,
      riskPct: 8,
      depositPct: 40,
      retentionPct: 0,
      clientDelayDays: 30,
      supplierDelayDays: 0,
      notes: 'Assistant service : verifier cadrage, revisions incluses, delai client et temps non facture.',
      items,
      tiles: [],
    };
  },
};

const maintenance: Assistant = {
  id: 'maintenance',
  label: 'Maintenance / contrat',
  objective: 'Chiffrer interventions recurrentes, pieces, deplacements, astreinte et risque SAV.',
  advice: [
    "Un contrat doit absorber les pics d'intervention, pas seulement la moyenne.",
    'Prevoir pieces, deplacements, astreinte et temps administratif.',
    'La marge doit rester positive meme si le client consomme tout le forfait.',
  ],
  fields: [
    num('interventions', 'Interventions / mois', 'u', 4, 1),
    num('heuresIntervention', 'Heures / intervention', 'h', 3, 0.5),
    num('coutTechnicienH', 'Cout technicien / h', 'EUR', 48, 1),
    num('pieces', 'Pieces / consommables', 'EUR', 260, 10),
    num('deplacement', 'Deplacement / intervention', 'EUR', 35, 5),
    num('astreinte', 'Astreinte / disponibilite', 'EUR', 180, 10),
    num('adminH', 'Suivi administratif', 'h', 2, 0.5),
  ],
  rates: { overhead: 16, risk: 10, margin: 38 },
  generate(inputs) {
    const v = (k: string) => readNumber(inputs[k]);
    const items = kept([
      it('main_oeuvre', 'Interventions technicien', v('interventions') * v('heuresIntervention'), 'h', v('coutTechnicienH'), 0),
      it('materiaux', 'Pieces / consommables', 1, 'mois', v('pieces'), 10),
      it('deplacement', 'Deplacements', v('interventions'), 'u', v('deplacement'), 0),
      it('autre', 'Astreinte / disponibilite', 1, 'mois', v('astreinte'), 0),
      it('main_oeuvre', 'Suivi administratif', v('adminH'), 'h', v('coutTechnicienH'), 0),
    ]);
    return {
      name: 'Assistant maintenance',
      metier: 'Maintenance',
      prestation: `${v('interventions')} interventions / mois`,
      priceHT: recommendedPrice(items, { overhead: 16, risk: 10, margin: 38 }),
      targetMarginPct: 38,
      overheadPct: 16,
      riskPct: 10,
      depositPct: 0,
      retentionPct: 0,
      clientDelayDays: 30,
      supplierDelayDays: 30,
      notes: "Assistant maintenance : verifier plafond d'intervention, exclusions, delai de paiement et pieces hors forfait.",
      items,
      tiles: [],
    };
  },
};

export const ASSISTANTS: readonly Assistant[] = [terrassement, batiment, commerce, service, maintenance];

/**
 * Field defaults in field order; a choice copies its default option's values,
 * which later fields' own defaults then replace.
 */
export function defaultInputs(a: Assistant): Inputs {
  const inputs: Inputs = {};
  for (const f of a.fields) {
    inputs[f.key] = f.default;
    if (f.options) Object.assign(inputs, optionOf(f.options, f.default).values);
  }
  return inputs;
}

/** Sets the choice and copies the option's values over what was typed. */
export function chooseOption(a: Assistant, inputs: Inputs, key: string, value: string): Inputs {
  const field = a.fields.find((f) => f.key === key);
  const option = field?.options?.find((o) => o.value === value);
  return option ? { ...inputs, [key]: value, ...option.values } : { ...inputs, [key]: value };
}

/** The scenario an assistant's output makes. */
export function scenarioFromAssistant(out: AssistantOutput): Scenario {
  const now = nowIso();
  return {
    id: newId(),
    name: out.name,
    metier: out.metier,
    prestation: out.prestation,
    mode: 'prix_impose',
    priceHT: out.priceHT,
    targetMarginPct: out.targetMarginPct,
    discountPct: 0,
    overheadPct: out.overheadPct,
    riskPct: out.riskPct,
    vatPct: 20,
    depositPct: out.depositPct,
    retentionPct: out.retentionPct,
    clientDelayDays: out.clientDelayDays,
    supplierDelayDays: out.supplierDelayDays,
    notes: out.notes,
    lines: withNewIds(out.items),
    createdAt: now,
    updatedAt: now,
  };
}

/** The generated items appended, and the assistant's notes after the existing ones. */
export function appendAssistantLines(s: Scenario, out: AssistantOutput): Scenario {
  return {
    ...s,
    lines: [...s.lines, ...withNewIds(out.items)],
    notes: s.notes ? `${s.notes}\n${out.notes}` : out.notes,
    updatedAt: nowIso(),
  };
}
