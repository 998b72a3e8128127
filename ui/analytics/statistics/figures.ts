// The figures of one calendar year against the year before, and the all-time breakdowns.
import {
  acceptationDevis,
  chiffresPeriode,
  dateDevis,
  delaiMoyenPaiement,
  encaissementsParMois,
  estAnnulee,
  estAvoir,
  estDevisFinalise,
  estFactureAEncaisser,
  estFacturePayee,
  evolution,
  pourcentage,
  type Acceptation,
  type ChiffresPeriode,
  type Encaisse,
} from '../../core/metrics';
import { calendarDay } from '../../core/checks';
import { num } from '../../core/money';
import type { Achat, Client, Devis, Facture } from '../../core/records';
import { emailClientName } from '../../output/email';
import { moisCourt } from '../dashboard/figures';

export interface StatistiquesInput {
  factures: readonly Facture[];
  devis: readonly Devis[];
  clients: readonly Client[];
  achats: readonly Achat[];
}

const yearOf = (date: string | null | undefined) => {
  const day = calendarDay(date);
  return day ? Number(day.slice(0, 4)) : null;
};

/** Every year with some activity, and the current one, latest first. */
export function anneesDisponibles(input: Omit<StatistiquesInput, 'clients'>, currentYear: number): number[] {
  const years = new Set<number>([currentYear]);
  const add = (date: string | null | undefined) => {
    const y = yearOf(date);
    if (y != null) years.add(y);
  };
  for (const f of input.factures) [f.date_paiement, f.date_emission, f.created_at].forEach(add);
  for (const d of input.devis) [d.date_emission, d.created_at].forEach(add);
  for (const a of input.achats) add(a.date_facture);
  return [...years].sort((a, b) => b - a);
}

export interface MoisCA {
  label: string;
  annee: number;
  precedente: number;
}

export interface MoisAcceptation {
  label: string;
  taux: number;
  finalises: number;
}

export interface Annee {
  ca: number;
  caPrecedent: number;
  evolution: number | null;
  periode: ChiffresPeriode;
  acceptation: Acceptation;
  acceptationPrecedente: Acceptation;
  mensuel: MoisCA[];
  acceptationMensuelle: MoisAcceptation[];
}

const MONTHS = Array.from({ length: 12 }, (_, i) => String(i + 1).padStart(2, '0'));

/** `parMois`: the collected revenue of every month, computed once for all years. */
export function figuresAnnee(input: StatistiquesInput, parMois: ReadonlyMap<string, Encaisse>, year: number): Annee {
  const ttc = (y: number, m: string) => parMois.get(`${y}-${m}`)?.ttc ?? 0;
  const mensuel = MONTHS.map((m) => ({ label: moisCourt(`${year}-${m}`), annee: ttc(year, m), precedente: ttc(year - 1, m) }));
  const ca = mensuel.reduce((s, m) => s + m.annee, 0);
  const caPrecedent = mensuel.reduce((s, m) => s + m.precedente, 0);

  const counts = MONTHS.map(() => ({ acceptes: 0, finalises: 0 }));
  for (const d of input.devis) {
    const day = calendarDay(dateDevis(d));
    if (!day || Number(day.slice(0, 4)) !== year || !estDevisFinalise(d)) continue;
    const c = counts[Number(day.slice(5, 7)) - 1];
    if (!c) continue;
    c.finalises++;
    if (d.statut === 'accepte') c.acceptes++;
  }

  return {
    ca,
    caPrecedent,
    evolution: evolution(ca, caPrecedent),
    periode: chiffresPeriode(input.factures, input.achats, String(year)),
    acceptation: acceptationDevis(input.devis, String(year)),
    acceptationPrecedente: acceptationDevis(input.devis, String(year - 1)),
    mensuel,
    acceptationMensuelle: counts.map((c, i) => ({ label: moisCourt(`${year}-${MONTHS[i]}`), taux: pourcentage(c.acceptes, c.finalises), finalises: c.finalises })),
  };
}

export const STATUTS_REPARTITION = [
  { statut: 'payee', label: 'Payée', couleur: '#10b981' },
  { statut: 'importee', label: 'Importée', couleur: '#64748b' },
  { statut: 'emise', label: 'Émise', couleur: '#3b82f6' },
  { statut: 'envoyee', label: 'Envoyée', couleur: '#6366f1' },
  { statut: 'en_retard', label: 'En retard', couleur: '#ef4444' },
  { statut: 'brouillon', label: 'Brouillon', couleur: '#94a3b8' },
  { statut: 'annulee', label: 'Annulée/Avoir', couleur: '#f59e0b' },
] as const;

export const COULEURS_CLASSEMENT = ['var(--color-primary-500)', '#3b82f6', '#10b981', '#8b5cf6', '#f59e0b', '#ec4899', '#06b6d4', '#84cc16'];

export interface PartStatut {
  statut: string;
  label: string;
  couleur: string;
  nombre: number;
  part: number;
}

export interface ClientClasse {
  id: string;
  nom: string;
  montant: number;
  nombre: number;
  part: number;
}

export interface ToutesPeriodes {
  aEncaisser: { montant: number; nombre: number };
  delai: number;
  totalFactures: number;
  repartition: PartStatut[];
  classement: ClientClasse[];
  totalEncaisse: number;
}

export function figuresToutesPeriodes(input: StatistiquesInput): ToutesPeriodes {
  const clients = new Map(input.clients.map((c) => [c.id, c]));
  const parStatut = new Map<string, number>();
  const parClient = new Map<string, { montant: number; nombre: number }>();
  let montant = 0;
  let nombre = 0;
  for (const f of input.factures) {
    // A credit note is counted with the cancelled invoices, whatever status it carries.
    const statut = estAvoir(f) || estAnnulee(f) ? 'annulee' : f.statut;
    parStatut.set(statut, (parStatut.get(statut) ?? 0) + 1);
    if (estFactureAEncaisser(f)) {
      montant += num(f.total_ttc);
      nombre++;
    }
    if (estFacturePayee(f) && clients.has(f.client_id)) {
      const c = parClient.get(f.client_id) ?? { montant: 0, nombre: 0 };
      c.montant += num(f.total_ttc);
      c.nombre++;
      parClient.set(f.client_id, c);
    }
  }
  const totalFactures = input.factures.length;
  const totalEncaisse = [...parClient.values()].reduce((s, c) => s + c.montant, 0);
  return {
    aEncaisser: { montant, nombre },
    delai: delaiMoyenPaiement(input.factures),
    totalFactures,
    repartition: STATUTS_REPARTITION.filter((s) => (parStatut.get(s.statut) ?? 0) > 0).map((s) => {
      const n = parStatut.get(s.statut) ?? 0;
      return { ...s, nombre: n, part: pourcentage(n, totalFactures) };
    }),
    classement: [...parClient.entries()]
      .sort((a, b) => b[1].montant - a[1].montant)
      .slice(0, 8)
      .map(([id, c]) => ({ id, nom: emailClientName(clients.get(id)), ...c, part: pourcentage(c.montant, totalEncaisse) })),
    totalEncaisse,
  };
}

export function statistiques(input: StatistiquesInput, year: number) {
  return { annee: figuresAnnee(input, encaissementsParMois(input.factures), year), toutes: figuresToutesPeriodes(input) };
}
