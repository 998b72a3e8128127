// Trade templates and public-works packs: fixed example scenarios and cost
// items built into the application.
import { newId, nowIso } from '../../core/ids';
import { withNewIds, type CategoryId, type CostItem, type Scenario } from './model';

type ItemData = Omit<CostItem, 'id'>;
const it = (category: CategoryId, label: string, quantity: number, unit: string, unitCostHT: number, wastePct: number): ItemData => ({
  category,
  label,
  quantity,
  unit,
  unitCostHT,
  wastePct,
});

export interface Template {
  id: string;
  label: string;
  description: string;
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
  items: ItemData[];
}

export interface Pack {
  id: string;
  label: string;
  description: string;
  items: ItemData[];
}

export const TEMPLATES: readonly Template[] = [
  {
    id: 'tp-terrassement-vrd',
    label: 'TP terrassement / VRD',
    description: 'Modele complet : ouvriers, pelles, camions, carburant, decharge, materiaux, signalisation.',
    metier: 'Travaux publics',
    prestation: 'Terrassement / VRD',
    priceHT: 21000, targetMarginPct: 28, overheadPct: 13, riskPct: 10, depositPct: 30, retentionPct: 5, clientDelayDays: 45, supplierDelayDays: 15,
    items: [
      it('main_oeuvre', "Chef d'equipe TP", 2, 'j', 420, 0),
      it('main_oeuvre', 'Conducteur pelle', 2, 'j', 360, 0),
      it('main_oeuvre', 'Ouvriers VRD', 4, 'j', 290, 0),
      it('engins', 'Pelle 8T location', 2, 'j', 420, 0),
      it('engins', 'Godets / accessoires pelle', 2, 'j', 70, 0),
      it('engins', 'Compacteur / cylindre', 2, 'j', 130, 0),
      it('deplacement', 'Camion 6x4 avec chauffeur', 2, 'j', 560, 0),
      it('deplacement', 'Porte-char / transport engin', 1, 'forfait', 420, 0),
      it('carburant', 'GNR pelle et compactage', 160, 'L', 1.45, 8),
      it('carburant', 'Gasoil camions', 140, 'L', 1.65, 5),
      it('materiaux', 'Grave 0/31.5', 35, 't', 18, 5),
      it('materiaux', 'Geotextile', 180, 'm2', 1.2, 8),
      it('evacuation', 'Deblais inertes en decharge', 45, 't', 18, 10),
      it('evacuation', 'Rotations benne / evacuation', 3, 'u', 180, 0),
      it('preparation', 'DICT / implantation / marquage', 1, 'forfait', 220, 0),
      it('preparation', 'Signalisation et balisage chantier', 1, 'forfait', 260, 0),
      it('sous_traitance', 'Controle compactage / laboratoire', 1, 'forfait', 280, 0),
    ],
  },
  {
    id: 'btp-second-oeuvre',
    label: 'BTP second oeuvre',
    description: "Main-d'oeuvre, fournitures, location, deplacements et aleas chantier.",
    metier: 'BTP',
    prestation: 'Chantier second oeuvre',
    priceHT: 9500, targetMarginPct: 32, overheadPct: 14, riskPct: 7, depositPct: 30, retentionPct: 5, clientDelayDays: 30, supplierDelayDays: 15,
    items: [
      it('main_oeuvre', 'Equipe chantier', 7, 'j', 380, 0),
      it('materiaux', 'Fournitures principales', 1, 'lot', 3300, 8),
      it('materiel', 'Location outillage / nacelle', 2, 'j', 160, 0),
      it('deplacement', 'Deplacements et logistique', 1, 'forfait', 420, 0),
      it('autre', 'Nettoyage / evacuation', 1, 'forfait', 350, 0),
    ],
  },
  {
    id: 'prestation-service',
    label: 'Prestation de service',
    description: 'Temps humain, outils, gestion projet et marge cible.',
    metier: 'Service',
    prestation: 'Mission au forfait',
    priceHT: 6200, targetMarginPct: 45, overheadPct: 18, riskPct: 8, depositPct: 40, retentionPct: 0, clientDelayDays: 30, supplierDelayDays: 0,
    items: [
      it('main_oeuvre', 'Production senior', 42, 'h', 55, 0),
      it('main_oeuvre', 'Gestion projet', 8, 'h', 65, 0),
      it('logiciel', 'Outils / licences projet', 1, 'forfait', 220, 0),
      it('autre', 'Relecture / controle qualite', 4, 'h', 50, 0),
    ],
  },
  {
    id: 'maintenance',
    label: 'Maintenance',
    description: 'Contrat recurrent avec interventions, pieces et astreinte.',
    metier: 'Maintenance',
    prestation: 'Contrat mensuel',
    priceHT: 1800, targetMarginPct: 38, overheadPct: 16, riskPct: 10, depositPct: 0, retentionPct: 0, clientDelayDays: 30, supplierDelayDays: 30,
    items: [
      it('main_oeuvre', 'Interventions planifiees', 12, 'h', 48, 0),
      it('materiaux', 'Pieces consommables', 1, 'lot', 260, 10),
      it('deplacement', 'Trajets inclus', 4, 'u', 35, 0),
      it('autre', 'Astreinte / disponibilite', 1, 'forfait', 180, 0),
    ],
  },
  {
    id: 'commerce-revente',
    label: 'Commerce / revente',
    description: 'Achat-revente avec logistique, casse, remise et stock immobilise.',
    metier: 'Commerce',
    prestation: 'Vente de produits',
    priceHT: 12500, targetMarginPct: 28, overheadPct: 10, riskPct: 4, depositPct: 50, retentionPct: 0, clientDelayDays: 15, supplierDelayDays: 30,
    items: [
      it('materiaux', 'Achat marchandises', 1, 'lot', 7600, 2),
      it('deplacement', 'Transport / livraison', 1, 'forfait', 520, 0),
      it('main_oeuvre', 'Preparation commande', 10, 'h', 38, 0),
      it('autre', 'SAV previsionnel', 1, 'forfait', 250, 0),
    ],
  },
  {
    id: 'sous-traitance',
    label: 'Pilotage sous-traitance',
    description: 'Projet gere en interne avec forte part sous-traitee.',
    metier: 'Pilotage',
    prestation: 'Projet sous-traite',
    priceHT: 18000, targetMarginPct: 26, overheadPct: 12, riskPct: 9, depositPct: 30, retentionPct: 0, clientDelayDays: 45, supplierDelayDays: 30,
    items: [
      it('sous_traitance', 'Sous-traitant principal', 1, 'forfait', 11200, 0),
      it('main_oeuvre', 'Pilotage interne', 24, 'h', 60, 0),
      it('materiel', 'Moyens techniques', 1, 'forfait', 650, 0),
      it('autre', 'Controle reception / reserves', 1, 'forfait', 480, 0),
    ],
  },
];

export const PACKS: readonly Pack[] = [
  {
    id: 'equipe-tp',
    label: 'Equipe TP',
    description: 'Chef, conducteur, ouvriers et manoeuvre au cout journalier.',
    items: [
      it('main_oeuvre', "Chef d'equipe TP", 1, 'j', 420, 0),
      it('main_oeuvre', "Conducteur d'engin", 1, 'j', 360, 0),
      it('main_oeuvre', 'Ouvrier VRD qualifie', 2, 'j', 290, 0),
      it('main_oeuvre', 'Manoeuvre', 1, 'j', 240, 0),
    ],
  },
  {
    id: 'engins-camions',
    label: 'Engins + camions',
    description: 'Pelle, mini-pelle, compacteur, camion et porte-char.',
    items: [
      it('engins', 'Pelle 8T location', 1, 'j', 420, 0),
      it('engins', 'Mini-pelle 2.5T location', 1, 'j', 260, 0),
      it('engins', 'Compacteur / cylindre', 1, 'j', 130, 0),
      it('deplacement', 'Camion 6x4 avec chauffeur', 1, 'j', 560, 0),
      it('deplacement', 'Porte-char / livraison engin', 1, 'forfait', 420, 0),
    ],
  },
  {
    id: 'carburants',
    label: 'Carburants',
    description: 'GNR, gasoil, AdBlue et consommables.',
    items: [
      it('carburant', 'GNR engins', 100, 'L', 1.45, 8),
      it('carburant', 'Gasoil camions', 80, 'L', 1.65, 5),
      it('carburant', 'AdBlue / lubrifiants / consommables', 1, 'forfait', 55, 0),
    ],
  },
  {
    id: 'materiaux-vrd',
    label: 'Materiaux VRD',
    description: 'Graves, sable, geotextile, beton ou enrobe.',
    items: [
      it('materiaux', 'Grave 0/31.5', 30, 't', 18, 5),
      it('materiaux', 'Sable / lit de pose', 10, 't', 24, 5),
      it('materiaux', 'Geotextile', 150, 'm2', 1.2, 8),
      it('materiaux', 'Beton / enrobe ponctuel', 2, 't', 160, 5),
    ],
  },
  {
    id: 'evacuation-decharge',
    label: 'Evacuation',
    description: 'Deblais, rotations de benne, tri et decharge.',
    items: [
      it('evacuation', 'Deblais inertes en decharge', 40, 't', 18, 10),
      it('evacuation', 'Rotation benne / camion', 2, 'u', 180, 0),
      it('evacuation', 'Tri / decharge non inerte', 1, 'forfait', 350, 0),
    ],
  },
  {
    id: 'preparation-chantier',
    label: 'Preparation',
    description: 'DICT, implantation, balisage, securite et nettoyage.',
    items: [
      it('preparation', 'DICT / autorisations / arrete', 1, 'forfait', 180, 0),
      it('preparation', 'Implantation / piquetage / marquage', 1, 'forfait', 220, 0),
      it('preparation', 'Signalisation / balisage chantier', 1, 'forfait', 260, 0),
      it('preparation', 'Nettoyage fin de chantier', 1, 'forfait', 160, 0),
    ],
  },
];

/** A new scenario loaded from a template, to adjust with real costs. */
export function scenarioFromTemplate(t: Template): Scenario {
  const now = nowIso();
  return {
    id: newId(),
    name: t.label,
    metier: t.metier,
    prestation: t.prestation,
    mode: 'prix_impose',
    priceHT: t.priceHT,
    targetMarginPct: t.targetMarginPct,
    discountPct: 0,
    overheadPct: t.overheadPct,
    riskPct: t.riskPct,
    vatPct: 20,
    depositPct: t.depositPct,
    retentionPct: t.retentionPct,
    clientDelayDays: t.clientDelayDays,
    supplierDelayDays: t.supplierDelayDays,
    notes: `Modele charge : ${t.label}. A ajuster avec les couts reels avant decision.`,
    lines: withNewIds(t.items),
    createdAt: now,
    updatedAt: now,
  };
}

/** The scenario with the pack's items appended. */
export const addPack = (s: Scenario, p: Pack): Scenario => ({ ...s, lines: [...s.lines, ...withNewIds(p.items)], updatedAt: nowIso() });
