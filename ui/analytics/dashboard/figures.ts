// Everything the dashboard shows, computed in one go from the store's records and the day.
import { fr } from 'date-fns/locale';
import { format } from 'date-fns';
import {
  chiffresPeriode,
  encaissementsParMois,
  estAnnulee,
  estAvoir,
  estFactureAEncaisser,
  estFacturePayee,
  evolution,
  joursEntre,
  tvaDuMois,
  type ChiffresPeriode,
  type TvaMois,
} from '../../core/metrics';
import { num } from '../../core/money';
import type { Achat, Chantier, Client, Devis, Facture, Profil } from '../../core/records';

export interface DashboardInput {
  factures: readonly Facture[];
  devis: readonly Devis[];
  chantiers: readonly Chantier[];
  clients: readonly Client[];
  achats: readonly Achat[];
  profil: Profil | null;
}

export interface Echeance<T> {
  doc: T;
  client: Client | undefined;
  /** Days late for an overdue invoice, days left otherwise. */
  jours: number;
}

export interface Action {
  label: string;
  to: string;
}

export interface PointMois {
  mois: string;
  label: string;
  ttc: number;
}

export interface DashboardFigures {
  caMois: number;
  evolution: number | null;
  periode: ChiffresPeriode;
  devisEnAttente: number;
  aEncaisser: { montant: number; nombre: number };
  tva: TvaMois;
  chantiersActifs: number;
  enRetard: Echeance<Facture>[];
  aEcheance: Echeance<Facture>[];
  devisExpirant: Echeance<Devis>[];
  actions: Action[];
  /** No invoice, quote nor work site yet. */
  vide: boolean;
  /** At least one paid invoice, whatever its date: the chart shows. */
  courbeVisible: boolean;
  courbe: PointMois[];
}

export const s = (n: number) => (n > 1 ? 's' : '');

/** "YYYY-MM" of the month `back` months before the one of `today`. */
export function moisAvant(today: string, back: number): string {
  const index = Number(today.slice(0, 4)) * 12 + Number(today.slice(5, 7)) - 1 - back;
  return `${Math.floor(index / 12)}-${String((index % 12) + 1).padStart(2, '0')}`;
}

/** The French abbreviated name of a month "YYYY-MM": janv., févr., mars… */
export function moisCourt(mois: string): string {
  return format(new Date(Number(mois.slice(0, 4)), Number(mois.slice(5, 7)) - 1, 1), 'MMM', { locale: fr });
}

/** Neither a credit note nor cancelled: the invoice can still be owed. */
const owed = (f: Facture) => !estAvoir(f) && !estAnnulee(f);

function within7<T>(items: Echeance<T>[]): Echeance<T>[] {
  return items.filter((e) => e.jours >= 0 && e.jours <= 7).sort((a, b) => a.jours - b.jours);
}

export function dashboardFigures(input: DashboardInput, today: string): DashboardFigures {
  const { factures, devis, chantiers, achats, profil } = input;
  const clients = new Map(input.clients.map((c) => [c.id, c]));
  const mois = moisAvant(today, 0);
  const parMois = encaissementsParMois(factures);
  const caDe = (m: string) => parMois.get(m)?.ttc ?? 0;

  let montant = 0;
  let nombre = 0;
  let courbeVisible = false;
  const enRetard: Echeance<Facture>[] = [];
  const echeances: Echeance<Facture>[] = [];
  let facturesBrouillon = 0;
  for (const f of factures) {
    if (estFactureAEncaisser(f)) {
      montant += num(f.total_ttc);
      nombre++;
    }
    if (estFacturePayee(f)) courbeVisible = true;
    if (f.statut === 'brouillon') facturesBrouillon++;
    if (!owed(f)) continue;
    // Overdue is the status the start-up check gives; the due date only orders them.
    if (f.statut === 'en_retard') enRetard.push({ doc: f, client: clients.get(f.client_id), jours: joursEntre(f.date_echeance, today) ?? 0 });
    if (f.statut === 'emise' || f.statut === 'envoyee') {
      const left = joursEntre(today, f.date_echeance);
      if (left != null) echeances.push({ doc: f, client: clients.get(f.client_id), jours: left });
    }
  }
  enRetard.sort((a, b) => b.jours - a.jours);

  const expirant: Echeance<Devis>[] = [];
  const quotes = { brouillon: 0, cree: 0, envoye: 0, sansReponse: 0 };
  for (const d of devis) {
    if (d.statut === 'brouillon' || d.statut === 'cree' || d.statut === 'envoye') {
      quotes[d.statut]++;
      const left = joursEntre(today, d.date_validite);
      if (left != null) expirant.push({ doc: d, client: clients.get(d.client_id), jours: left });
    }
    if (d.statut === 'envoye' && (joursEntre(d.date_emission, today) ?? -1) >= 7) quotes.sansReponse++;
  }

  const aEcheance = within7(echeances);
  const devisExpirant = within7(expirant);
  const vide = factures.length === 0 && devis.length === 0 && chantiers.length === 0;
  const attention = enRetard.length + aEcheance.length + devisExpirant.length > 0;
  const actions: Action[] = [];
  if (!attention && !vide) {
    if (quotes.brouillon > 0) actions.push({ label: `${quotes.brouillon} devis en brouillon à envoyer`, to: '/devis' });
    if (quotes.cree > 0) actions.push({ label: `${quotes.cree} devis créé${s(quotes.cree)} à envoyer`, to: '/devis' });
    if (quotes.sansReponse > 0) actions.push({ label: `${quotes.sansReponse} devis sans réponse depuis +7j`, to: '/devis' });
    if (facturesBrouillon > 0)
      actions.push({ label: `${facturesBrouillon} facture${s(facturesBrouillon)} en brouillon à émettre`, to: '/factures' });
  }

  const courbe = [5, 4, 3, 2, 1, 0].map((back) => {
    const m = moisAvant(today, back);
    return { mois: m, label: moisCourt(m), ttc: caDe(m) };
  });

  return {
    caMois: caDe(mois),
    evolution: evolution(caDe(mois), caDe(moisAvant(today, 1))),
    periode: chiffresPeriode(factures, achats, mois),
    devisEnAttente: quotes.cree + quotes.envoye,
    aEncaisser: { montant, nombre },
    tva: tvaDuMois(factures, achats, profil, mois),
    chantiersActifs: chantiers.filter((c) => c.statut === 'en_cours').length,
    enRetard,
    aEcheance,
    devisExpirant,
    actions,
    vide,
    courbeVisible,
    courbe,
  };
}
