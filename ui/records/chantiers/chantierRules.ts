// What the work-site page derives: statuses, search, budget use, the form's rules and the billing follow-up per quote.
import { errorText } from '../../kit/errors';
import { estAnnulee, estAvoir, formatEuro, num, referencingTable, suiviChantier, type Chantier, type ChantierStatut, type Client, type Devis, type Facture, type SuiviChantier } from '../../core';

export const STATUTS: Record<ChantierStatut, { label: string; badge: string; dot: string }> = {
  en_attente: { label: 'En attente', badge: 'bg-orange-100 text-orange-800', dot: 'bg-orange-500' },
  en_cours: { label: 'En cours', badge: 'bg-blue-100 text-blue-800', dot: 'bg-blue-500' },
  termine: { label: 'Terminé', badge: 'bg-green-100 text-green-800', dot: 'bg-emerald-500' },
  suspendu: { label: 'Suspendu', badge: 'bg-slate-100 text-slate-700', dot: 'bg-slate-400' },
};

export type ChantierFilter = 'tous' | ChantierStatut;

/** The client as a work site names it; "—" when the client is gone. */
export function clientLabel(client: Partial<Client> | null | undefined): string {
  if (!client) return '—';
  return (client.entreprise ?? '').trim() || `${client.prenom ?? ''} ${client.nom ?? ''}`.trim();
}

/** Work sites whose name, address or client holds the term, in the chosen status; the store's order is kept. */
export function filterChantiers(
  chantiers: readonly Chantier[],
  clients: ReadonlyMap<string, Client>,
  term: string,
  filter: ChantierFilter,
): Chantier[] {
  const t = term.toLowerCase();
  return chantiers.filter((c) => {
    if (filter !== 'tous' && c.statut !== filter) return false;
    if (t === '') return true;
    const client = clients.get(c.client_id);
    return [c.nom, c.adresse, client?.nom, client?.entreprise].some((v) => (v ?? '').toLowerCase().includes(t));
  });
}

export function statusCounts(chantiers: readonly Chantier[]): { filter: ChantierFilter; count: number }[] {
  const counts = (Object.keys(STATUTS) as ChantierStatut[]).map((s) => ({ filter: s as ChantierFilter, count: chantiers.filter((c) => c.statut === s).length }));
  return [{ filter: 'tous', count: chantiers.length }, ...counts];
}

export interface BudgetUse {
  percent: number;
  bar: string;
}

/** Expenses against the budget, capped at 100; none unless both are set and non-zero. */
export function budgetUse(c: Pick<Chantier, 'depenses_ht'> & { budget_ht?: number | null }): BudgetUse | null {
  const budget = num(c.budget_ht);
  const spent = num(c.depenses_ht);
  if (budget === 0 || spent === 0) return null;
  const percent = Math.min(100, Math.round((spent / budget) * 100));
  const bar = percent >= 100 ? 'bg-red-800' : percent > 90 ? 'bg-red-500' : percent > 70 ? 'bg-orange-500' : 'bg-primary-600';
  return { percent, bar };
}

const dayMs = (d: string) => Date.UTC(Number(d.slice(0, 4)), Number(d.slice(5, 7)) - 1, Number(d.slice(8, 10)));
const isDay = (d: string | null | undefined): d is string => !!d && /^\d{4}-\d{2}-\d{2}/.test(d) && !Number.isNaN(dayMs(d));

/** Whole days from start to planned end; null unless both are set. */
export function plannedDays(start: string | null | undefined, end: string | null | undefined): number | null {
  if (!isDay(start) || !isDay(end)) return null;
  return Math.round((dayMs(end) - dayMs(start)) / 86_400_000);
}

const LONG = new Intl.DateTimeFormat('fr-FR', { day: 'numeric', month: 'short', year: 'numeric', timeZone: 'UTC' });

/** "5 janv. 2025"; "?" when missing. */
export function longDate(d: string | null | undefined): string {
  return isDay(d) ? LONG.format(new Date(dayMs(d))) : '?';
}

// ---------------------------------------------------------------------------
// The form.

export interface ChantierFormValues {
  nom: string;
  client_id: string;
  adresse: string;
  statut: ChantierStatut;
  date_debut: string;
  date_fin_prevue: string;
  budget_ht: string;
  depenses_ht: string;
  description: string;
  notes: string;
}

export function chantierFormValues(c?: Chantier | null): ChantierFormValues {
  return {
    nom: c?.nom ?? '',
    client_id: c?.client_id ?? '',
    adresse: c?.adresse ?? '',
    statut: c?.statut ?? 'en_attente',
    date_debut: c?.date_debut ?? '',
    date_fin_prevue: c?.date_fin_prevue ?? '',
    budget_ht: c?.budget_ht == null ? '' : String(c.budget_ht),
    depenses_ht: c?.depenses_ht ? String(c.depenses_ht) : '',
    description: c?.description ?? '',
    notes: c?.notes ?? '',
  };
}

export function chantierFormError(v: ChantierFormValues): string | null {
  if (v.client_id === '') return 'Sélectionnez un client';
  if (v.nom.trim() === '') return 'Nom du chantier requis';
  return null;
}

const text = (s: string) => (s === '' ? null : s);

/** The fields written for the form; an empty budget stays unset, empty expenses are 0. */
export function chantierFields(v: ChantierFormValues, existing?: Chantier | null): Partial<Chantier> {
  return {
    nom: v.nom.trim(),
    client_id: v.client_id,
    statut: v.statut || 'en_attente',
    adresse: text(v.adresse),
    description: text(v.description),
    date_debut: text(v.date_debut),
    date_fin_prevue: text(v.date_fin_prevue),
    date_fin_reelle: existing?.date_fin_reelle ?? null,
    budget_ht: v.budget_ht.trim() === '' ? undefined : Number(v.budget_ht),
    depenses_ht: v.depenses_ht.trim() === '' ? 0 : Number(v.depenses_ht),
    notes: text(v.notes),
  };
}

// ---------------------------------------------------------------------------
// Billing follow-up of one quote.

/** Issued and still standing: not a draft, not cancelled, not a credit note (both of a pair count as zero). */
export function estFactureValide(f: Facture): boolean {
  return f.statut !== 'brouillon' && !estAvoir(f) && !estAnnulee(f);
}

export function kindLabel(f: Facture): string {
  if (estAvoir(f)) return 'Avoir';
  return f.sous_type === 'acompte' ? 'Acompte' : f.sous_type === 'situation' ? 'Situation' : f.sous_type === 'finale' ? 'Finale' : 'Facture';
}

export interface SuiviDevis {
  devis: Devis;
  factures: Facture[];
  facturesValides: Facture[];
  acomptes: Facture[];
  situations: Facture[];
  finales: Facture[];
  factureHT: number;
  factureTTC: number;
  retenueTTC: number;
  resteHT: number;
  avancementFacturation: number;
  avancementTravaux: number;
  alertes: string[];
}

const total = (list: readonly Facture[], of: (f: Facture) => unknown) => list.reduce((acc, f) => acc + num(of(f)), 0);

/** Work progress: the largest cumulative progress each quote line reached in a situation invoice, averaged over the priced lines. */
export function avancementTravaux(devis: Devis, situations: readonly Facture[]): number {
  const reached = new Map<string, number>();
  for (const f of situations) {
    for (const line of f.lignes ?? []) {
      if (line.avt_cumul == null) continue;
      const key = line.source_ligne_id || devis.lignes.find((l) => l.description === line.description)?.id || line.id;
      reached.set(key, Math.max(reached.get(key) ?? -Infinity, num(line.avt_cumul)));
    }
  }
  const priced = (devis.lignes ?? []).filter((l) => !l.type || l.type === 'ligne');
  if (priced.length === 0) return 0;
  return Math.round(priced.reduce((acc, l) => acc + (reached.get(l.id) ?? 0), 0) / priced.length);
}

/** `factures` are the work site's invoices. */
export function suiviDevis(devis: Devis, factures: readonly Facture[]): SuiviDevis {
  const own = factures
    .filter((f) => f.devis_id === devis.id)
    .sort((a, b) => (a.date_emission ?? '').localeCompare(b.date_emission ?? '') || ((a.numero ?? '') < (b.numero ?? '') ? -1 : (a.numero ?? '') > (b.numero ?? '') ? 1 : 0));
  const valides = own.filter(estFactureValide);
  const acomptes = valides.filter((f) => f.sous_type === 'acompte');
  const situations = valides.filter((f) => f.sous_type === 'situation');
  const finales = valides.filter((f) => f.sous_type === 'finale');
  const factureHT = total(valides, (f) => f.sous_total_ht);
  const retenueTTC = valides.reduce(
    (acc, f) => acc + (f.lignes ?? []).filter((l) => l.est_retenue_garantie).reduce((s, l) => s + num(l.retenue_garantie_montant), 0),
    0,
  );
  const devisHT = num(devis.sous_total_ht);
  const resteHT = Math.max(0, devisHT - factureHT);
  const avancementFacturation = devisHT > 0 ? Math.min(100, Math.round((factureHT / devisHT) * 100)) : 0;
  const travaux = avancementTravaux(devis, situations);

  const alertes: string[] = [];
  if (devis.statut === 'accepte' && valides.length === 0) alertes.push('Devis accepte sans facturation.');
  if (devisHT > 0 && factureHT > devisHT * 1.01) alertes.push('Facturation superieure au devis.');
  // A cent of rounding must not leave a quote looking unsettled: up to 1 euro counts as paid off.
  if (finales.length > 0 && resteHT > 1) alertes.push('Facture finale presente mais solde HT restant.');
  if (finales.length === 0 && resteHT <= 1 && valides.length > 0) alertes.push('Prevoir la facture finale de cloture.');
  if (situations.length > 0 && finales.length === 0 && travaux < 100) alertes.push(`Prochaine situation n°${situations.length + 1} possible.`);
  if (retenueTTC > 0) alertes.push(`Retenue de garantie suivie : ${formatEuro(retenueTTC)} TTC.`);

  return {
    devis,
    factures: own,
    facturesValides: valides,
    acomptes,
    situations,
    finales,
    factureHT,
    factureTTC: total(valides, (f) => f.total_ttc),
    retenueTTC,
    resteHT,
    avancementFacturation,
    avancementTravaux: travaux,
    alertes,
  };
}

const REFERRING: Record<string, string> = { devis: 'des devis', factures: 'des factures' };

/** The alert of a refused deletion; quotes or invoices still tied to the work site are named in French. */
export function chantierDeletionError(error: unknown): string {
  const table = referencingTable(error);
  const reason =
    table == null ? errorText(error) : `${REFERRING[table] ?? 'des documents'} y sont rattachés. Conservez le chantier pour l'historique.`;
  return `Erreur suppression chantier : ${reason}`;
}

function byChantier<T extends { chantier_id?: string | null }>(docs: readonly T[]): Map<string, T[]> {
  const map = new Map<string, T[]>();
  for (const d of docs) {
    if (!d.chantier_id) continue;
    const list = map.get(d.chantier_id);
    if (list) list.push(d);
    else map.set(d.chantier_id, [d]);
  }
  return map;
}

/** The follow-up of every work site, its quotes and invoices grouped in one pass over the store. */
export function suivisOf(chantiers: readonly Chantier[], devis: readonly Devis[], factures: readonly Facture[]): Map<string, SuiviChantier> {
  const devisBy = byChantier(devis);
  const facturesBy = byChantier(factures);
  return new Map(chantiers.map((c) => [c.id, suiviChantier(c, devisBy.get(c.id) ?? [], facturesBy.get(c.id) ?? [])]));
}
