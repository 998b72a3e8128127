// Legal mention lines printed at the foot of invoices.
import type { Facture, Profil } from './records';

const DEFAULT_ESCOMPTE = 'Aucun escompte pour paiement anticipe.';
const DEFAULT_PENALITES =
  "penalites de retard au taux de 3 fois le taux d'interet legal et indemnite forfaitaire de recouvrement de 40 EUR (art. L441-10 et D441-5 C. com.)";

const trimmed = (v: unknown) => (v == null ? '' : String(v).trim());

export function paymentMentionLines(
  profil: Pick<Profil, 'escompte_defaut' | 'penalites_retard_defaut' | 'option_tva_debits'> | null | undefined,
  facture: Pick<Facture, 'penalites_retard'> | null | undefined,
): string[] {
  const escompte = trimmed(profil?.escompte_defaut) || DEFAULT_ESCOMPTE;
  const penalites = trimmed(facture?.penalites_retard) || trimmed(profil?.penalites_retard_defaut) || DEFAULT_PENALITES;
  const lines = [`Escompte : ${escompte}`, `Retard de paiement : ${penalites}`];
  if (profil?.option_tva_debits) lines.push("Option pour le paiement de la taxe d'apres les debits.");
  return lines.filter((l) => l.trim() !== '');
}
