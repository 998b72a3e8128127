// The VAT cases of the trade, chosen on each quote and invoice, and the
// countries a client may be in.
import { computeLineTotals, isPricedLine, type LigneInput } from './lines';
import type { Client } from './records';

export type CasTva = 'normal' | 'autoliquidation' | 'intracom' | 'export' | 'franchise';
export type NatureOperation = 'biens' | 'services' | 'mixte';

export const CAS_TVA_OPTIONS: readonly { value: CasTva; label: string }[] = [
  { value: 'normal', label: 'TVA normale' },
  { value: 'autoliquidation', label: 'Autoliquidation (sous-traitance BTP)' },
  { value: 'intracom', label: 'Client dans l’Union européenne (intracommunautaire)' },
  { value: 'export', label: 'Exportation hors Union européenne' },
  { value: 'franchise', label: 'Franchise en base de TVA' },
];

export const NATURE_OPERATION_OPTIONS: readonly { value: NatureOperation; label: string }[] = [
  { value: 'services', label: 'Prestations de services' },
  { value: 'biens', label: 'Livraison de biens' },
  { value: 'mixte', label: 'Biens et services' },
];

/** Common countries, France first; the Union's VAT territory is marked. */
export const PAYS: readonly { code: string; nom: string; ue: boolean }[] = [
  { code: 'FR', nom: 'France', ue: true },
  { code: 'BE', nom: 'Belgique', ue: true },
  { code: 'LU', nom: 'Luxembourg', ue: true },
  { code: 'DE', nom: 'Allemagne', ue: true },
  { code: 'ES', nom: 'Espagne', ue: true },
  { code: 'IT', nom: 'Italie', ue: true },
  { code: 'PT', nom: 'Portugal', ue: true },
  { code: 'NL', nom: 'Pays-Bas', ue: true },
  { code: 'CH', nom: 'Suisse', ue: false },
  { code: 'MC', nom: 'Monaco', ue: true },
  { code: 'AD', nom: 'Andorre', ue: false },
  { code: 'GB', nom: 'Royaume-Uni', ue: false },
  { code: 'AT', nom: 'Autriche', ue: true },
  { code: 'BG', nom: 'Bulgarie', ue: true },
  { code: 'CY', nom: 'Chypre', ue: true },
  { code: 'CZ', nom: 'Tchéquie', ue: true },
  { code: 'DK', nom: 'Danemark', ue: true },
  { code: 'EE', nom: 'Estonie', ue: true },
  { code: 'FI', nom: 'Finlande', ue: true },
  { code: 'GR', nom: 'Grèce', ue: true },
  { code: 'HR', nom: 'Croatie', ue: true },
  { code: 'HU', nom: 'Hongrie', ue: true },
  { code: 'IE', nom: 'Irlande', ue: true },
  { code: 'LT', nom: 'Lituanie', ue: true },
  { code: 'LV', nom: 'Lettonie', ue: true },
  { code: 'MT', nom: 'Malte', ue: true },
  { code: 'PL', nom: 'Pologne', ue: true },
  { code: 'RO', nom: 'Roumanie', ue: true },
  { code: 'SE', nom: 'Suède', ue: true },
  { code: 'SI', nom: 'Slovénie', ue: true },
  { code: 'SK', nom: 'Slovaquie', ue: true },
  { code: 'NO', nom: 'Norvège', ue: false },
  { code: 'US', nom: 'États-Unis', ue: false },
  { code: 'CA', nom: 'Canada', ue: false },
  { code: 'MA', nom: 'Maroc', ue: false },
  { code: 'DZ', nom: 'Algérie', ue: false },
  { code: 'TN', nom: 'Tunisie', ue: false },
  { code: 'SN', nom: 'Sénégal', ue: false },
  { code: 'CI', nom: "Côte d'Ivoire", ue: false },
];

const CASES = new Set<string>(CAS_TVA_OPTIONS.map((o) => o.value));

export function isCasTva(value: unknown): value is CasTva {
  return typeof value === 'string' && CASES.has(value);
}

/** The client's country code, France when unset or unreadable. */
export function paysOf(client: Pick<Client, 'pays'> | null | undefined): string {
  const code = (client?.pays ?? '').trim().toUpperCase();
  return /^[A-Z]{2}$/.test(code) ? code : 'FR';
}

/** The case a new document starts with: the client's own, else the company's exemption, else ordinary VAT. */
export function defaultCasTva(
  client: Pick<Client, 'cas_tva_defaut'> | null | undefined,
  profil: { franchise_tva?: boolean } | null | undefined,
): CasTva {
  if (profil?.franchise_tva) return 'franchise';
  if (isCasTva(client?.cas_tva_defaut)) return client.cas_tva_defaut;
  return 'normal';
}

/** What the chosen case means for the lines, in the user's words; null for ordinary VAT. */
export function casTvaExplanation(cas: CasTva, nature: NatureOperation = 'services'): string | null {
  switch (cas) {
    case 'autoliquidation':
      return 'Autoliquidation – article 283-2 nonies du CGI : vous facturez hors taxe, l’entrepreneur principal déclare et paie la TVA. Les lignes sont passées à 0 %.';
    case 'intracom':
      return nature === 'services'
        ? 'Client établi dans un autre pays de l’Union : la TVA est due par le client (article 283-2 du CGI et article 196 de la directive 2006/112/CE). Son numéro de TVA est requis. Les lignes sont passées à 0 %.'
        : 'Livraison intracommunautaire exonérée (article 262 ter I du CGI) : le numéro de TVA du client est requis. Les lignes sont passées à 0 %.';
    case 'export':
      return 'Exportation hors de l’Union européenne, exonérée de TVA (article 262 I du CGI). Les lignes sont passées à 0 %.';
    case 'franchise':
      return 'Franchise en base : TVA non applicable, art. 293 B du CGI. Les lignes sont passées à 0 %.';
    case 'normal':
      return null;
  }
}

/** What the chosen case asks of the client before the invoice can be exported; null when nothing. */
export function casTvaClientProblem(
  cas: CasTva,
  client: Pick<Client, 'pays' | 'tva_intracommunautaire' | 'siret'> | null | undefined,
): string | null {
  const pays = PAYS.find((p) => p.code === paysOf(client));
  const inUnion = pays ? pays.ue : false;
  if (cas === 'intracom') {
    if (paysOf(client) === 'FR' || !inUnion) return 'Le client doit être établi dans un autre pays de l’Union européenne.';
    if (!(client?.tva_intracommunautaire ?? '').trim()) return 'Le numéro de TVA intracommunautaire du client est requis.';
  }
  if (cas === 'export' && inUnion) return 'Le client doit être établi hors de l’Union européenne.';
  if (cas === 'autoliquidation' && !(client?.siret ?? '').trim() && !(client?.tva_intracommunautaire ?? '').trim())
    return 'En autoliquidation, le client doit avoir un SIRET ou un numéro de TVA.';
  return null;
}

/** Lines under a case that charges no VAT are at 0 %; ordinary VAT leaves them as they are. */
export function linesForCasTva<T extends LigneInput>(lines: readonly T[], cas: CasTva): T[] {
  if (cas === 'normal') return [...lines];
  return lines.map((l) => {
    if (!isPricedLine(l) || Number(l.taux_tva) === 0) return l;
    const zero = { ...l, taux_tva: 0 };
    // A deduction keeps its amount before tax; no VAT is carried any more.
    return (l as { est_deduction?: boolean }).est_deduction
      ? { ...zero, total_ttc: l.total_ht }
      : { ...zero, ...computeLineTotals(zero) };
  });
}

/** The case chosen on a form and its lines made to fit it. */
export function withCasTva<T extends LigneInput>(lignes: readonly T[], cas: CasTva): { casTva: CasTva; lignes: T[] } {
  return { casTva: cas, lignes: linesForCasTva(lignes, cas) };
}

/** Whether 0 % lines still call for the exemption's note: not under a case that prints its own mention. */
export function zeroRateCallsForArticle293B(cas: CasTva | null | undefined): boolean {
  return cas == null || cas === 'normal' || cas === 'franchise';
}
