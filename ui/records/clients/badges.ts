// Status labels and badge colours of the documents listed in a client's detail.
import type { DevisStatut, FactureStatut } from '../../core';

export const BADGE = {
  grey: 'bg-slate-100 text-slate-700',
  blue: 'bg-blue-100 text-blue-800',
  green: 'bg-green-100 text-green-800',
  red: 'bg-red-100 text-red-800',
  orange: 'bg-orange-100 text-orange-800',
} as const;

type Badge = { label: string; className: string };

export const FACTURE_BADGES: Partial<Record<FactureStatut, Badge>> = {
  brouillon: { label: 'Brouillon', className: BADGE.grey },
  emise: { label: 'Émise', className: BADGE.blue },
  envoyee: { label: 'Envoyée', className: BADGE.blue },
  payee: { label: 'Payée', className: BADGE.green },
  en_retard: { label: 'En retard', className: BADGE.red },
  annulee: { label: 'Annulée', className: BADGE.grey },
};

export const DEVIS_BADGES: Partial<Record<DevisStatut, Badge>> = {
  brouillon: { label: 'Brouillon', className: BADGE.grey },
  cree: { label: 'Créé', className: BADGE.blue },
  envoye: { label: 'Envoyé', className: BADGE.blue },
  accepte: { label: 'Accepté', className: BADGE.green },
  refuse: { label: 'Refusé', className: BADGE.red },
  expire: { label: 'Expiré', className: BADGE.orange },
  annule: { label: 'Annulé', className: BADGE.grey },
};

/** A status the table does not know (an imported one) shows as itself, in grey. */
export function badgeOf<S extends string>(table: Partial<Record<S, Badge>>, statut: S): Badge {
  return table[statut] ?? { label: String(statut), className: BADGE.grey };
}
