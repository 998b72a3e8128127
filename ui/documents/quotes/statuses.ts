// Quote statuses as the page shows them, in filter and selector order.
import { DEVIS_STATUTS, type DevisStatut } from '../../core';

export const DEVIS_STATUT_ORDER: readonly DevisStatut[] = DEVIS_STATUTS;

export const DEVIS_STATUT_LABELS: Record<DevisStatut, string> = {
  brouillon: 'Brouillon',
  cree: 'Créé',
  envoye: 'Envoyé',
  accepte: 'Accepté',
  refuse: 'Refusé',
  expire: 'Expiré',
  annule: 'Annulé',
  importe: 'Importé',
};

export const DEVIS_STATUT_BADGES: Record<DevisStatut, string> = {
  brouillon: 'bg-slate-100 text-slate-700',
  cree: 'bg-blue-100 text-blue-700',
  envoye: 'bg-blue-100 text-blue-700',
  accepte: 'bg-green-100 text-green-700',
  refuse: 'bg-red-100 text-red-700',
  expire: 'bg-orange-100 text-orange-700',
  annule: 'bg-slate-100 text-slate-700',
  importe: 'bg-slate-100 text-slate-700',
};

export const DEVIS_STATUT_DOTS: Record<DevisStatut, string> = {
  brouillon: 'bg-slate-400',
  cree: 'bg-sky-500',
  envoye: 'bg-primary-500',
  accepte: 'bg-emerald-500',
  refuse: 'bg-red-500',
  expire: 'bg-orange-500',
  annule: 'bg-slate-700',
  importe: 'bg-slate-400',
};

export function statutLabel(statut: string): string {
  return DEVIS_STATUT_LABELS[statut as DevisStatut] ?? statut;
}
