// The points to handle, computed from the shared state.
import { estFactureEnRetard } from '../core/metrics';
import type { Devis, Facture } from '../core/records';
import { reducedVatCompliance } from '../core/vat';
import { addDays, dayOf } from './dates';

export type AlertId = 'factures-retard' | 'devis-expiration' | 'brouillons' | 'tva-reduite';

export interface Alert {
  id: AlertId;
  count: number;
  title: string;
  detail: string;
}

type AlertDevis = Pick<Devis, 'statut' | 'date_validite' | 'lignes' | 'notes' | 'cgv'>;
type AlertFacture = Pick<Facture, 'statut' | 'date_echeance' | 'lignes' | 'notes' | 'cgv'> & Partial<Pick<Facture, 'avoir_de' | 'annulee_par'>>;

const plural = (n: number, suffix: string) => (n > 1 ? suffix : '');

const EXPIRING_STATES = new Set(['envoye', 'cree', 'brouillon']);

function expiresSoon(d: AlertDevis, today: string, limit: string): boolean {
  if (!EXPIRING_STATES.has(d.statut)) return false;
  const until = dayOf(d.date_validite);
  return until != null && until >= today && until <= limit;
}

function lacksReducedVatMention(doc: AlertDevis | AlertFacture): boolean {
  const terms = [doc.notes ?? '', doc.cgv ?? ''].join('\n');
  const c = reducedVatCompliance(doc.lignes ?? [], terms);
  return c.requiresHousingMention && !c.mentionPresent;
}

/** The alerts whose count is at least 1, in their fixed order. */
export function computeAlerts(devis: readonly AlertDevis[], factures: readonly AlertFacture[], today: string): Alert[] {
  const limit = addDays(today, 7);
  let late = 0;
  let expiring = 0;
  let drafts = 0;
  let reducedVat = 0;
  for (const d of devis) {
    if (expiresSoon(d, today, limit)) expiring++;
    if (d.statut === 'brouillon') drafts++;
    if (lacksReducedVatMention(d)) reducedVat++;
  }
  for (const f of factures) {
    if (estFactureEnRetard(f, today)) late++;
    if (f.statut === 'brouillon') drafts++;
    if (lacksReducedVatMention(f)) reducedVat++;
  }
  const all: Alert[] = [
    {
      id: 'factures-retard',
      count: late,
      title: `${late} facture${plural(late, 's')} en retard`,
      detail: 'A relancer ou marquer payee.',
    },
    {
      id: 'devis-expiration',
      count: expiring,
      title: `${expiring} devis bientot expire${plural(expiring, 'nt')}`,
      detail: 'A valider, relancer ou prolonger.',
    },
    {
      id: 'brouillons',
      count: drafts,
      title: `${drafts} brouillon${plural(drafts, 's')} a finaliser`,
      detail: 'Documents prepares mais non emis.',
    },
    {
      id: 'tva-reduite',
      count: reducedVat,
      title: `${reducedVat} document${plural(reducedVat, 's')} TVA reduite a verifier`,
      detail: 'Mention client obligatoire manquante.',
    },
  ];
  return all.filter((a) => a.count >= 1);
}
