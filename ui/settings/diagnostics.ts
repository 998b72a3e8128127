// Consistency checks of the records loaded in the interface: documents
// pointing at missing clients or quotes, duplicate numbers, and the latest
// invoice that could still be a candidate for a correction.
import { isDraftNumber } from '../core/drafts';
import type { Chantier, Client, Devis, Facture } from '../core/records';

export type DiagnosticLevel = 'ok' | 'warning' | 'error';

export interface DiagnosticItem {
  id: string;
  level: DiagnosticLevel;
  title: string;
  detail: string;
}

export interface DiagnosticData {
  clients: readonly Pick<Client, 'id'>[];
  devis: readonly Pick<Devis, 'id' | 'numero' | 'client_id'>[];
  factures: readonly Pick<Facture, 'numero' | 'client_id' | 'devis_id' | 'statut' | 'avoir_de' | 'annulee_par' | 'chorus_status' | 'date_emission' | 'created_at'>[];
  chantiers: readonly Pick<Chantier, 'client_id'>[];
}

/** Each definitive number used more than once, in the order its first repetition occurs. */
export function duplicateNumbers(numeros: readonly (string | null | undefined)[]): string[] {
  const seen = new Set<string>();
  const repeated: string[] = [];
  for (const n of numeros) {
    if (isDraftNumber(n)) continue;
    const numero = String(n);
    if (seen.has(numero)) {
      if (!repeated.includes(numero)) repeated.push(numero);
    } else seen.add(numero);
  }
  return repeated;
}

const text = (v: unknown): string => (v == null ? '' : String(v));

/**
 * The invoice under analysis: issued, unpaid, not cancelled nor a credit note,
 * never sent to Chorus Pro; the latest by issue date, then by creation.
 */
export function invoiceUnderAnalysis<F extends DiagnosticData['factures'][number]>(factures: readonly F[]): F | null {
  let best: F | null = null;
  for (const f of factures) {
    if (f.statut === 'brouillon' || f.statut === 'payee' || f.statut === 'annulee') continue;
    if (f.avoir_de || f.annulee_par) continue;
    if (f.chorus_status && f.chorus_status !== 'non_envoye') continue;
    if (
      !best ||
      text(f.date_emission) > text(best.date_emission) ||
      (text(f.date_emission) === text(best.date_emission) && text(f.created_at) > text(best.created_at))
    )
      best = f;
  }
  return best;
}

export function runDiagnostics(data: DiagnosticData): DiagnosticItem[] {
  const clientIds = new Set(data.clients.map((c) => c.id));
  const devisIds = new Set(data.devis.map((d) => d.id));
  const orphan = (clientId: string | null | undefined) => !clientId || !clientIds.has(clientId);
  const items: DiagnosticItem[] = [];

  const devisSansClient = data.devis.filter((d) => orphan(d.client_id)).length;
  if (devisSansClient > 0)
    items.push({
      id: 'devis-client',
      level: 'error',
      title: 'Devis rattaches a un client introuvable',
      detail: `${devisSansClient} devis utilisent un client qui n'existe pas dans les donnees chargees.`,
    });
  const facturesSansClient = data.factures.filter((f) => orphan(f.client_id)).length;
  if (facturesSansClient > 0)
    items.push({
      id: 'factures-client',
      level: 'error',
      title: 'Factures rattachees a un client introuvable',
      detail: `${facturesSansClient} facture(s) utilisent un client qui n'existe pas dans les donnees chargees.`,
    });
  const facturesSansDevis = data.factures.filter((f) => f.devis_id && !devisIds.has(f.devis_id)).length;
  if (facturesSansDevis > 0)
    items.push({
      id: 'factures-devis',
      level: 'warning',
      title: 'Factures liees a un devis absent',
      detail: `${facturesSansDevis} facture(s) pointent vers un devis non charge ou supprime.`,
    });
  const chantiersSansClient = data.chantiers.filter((c) => orphan(c.client_id)).length;
  if (chantiersSansClient > 0)
    items.push({
      id: 'chantiers-client',
      level: 'warning',
      title: 'Chantiers rattaches a un client introuvable',
      detail: `${chantiersSansClient} chantier(s) utilisent un client qui n'existe pas dans les donnees chargees.`,
    });
  const doublonsDevis = duplicateNumbers(data.devis.map((d) => d.numero));
  if (doublonsDevis.length > 0)
    items.push({ id: 'doublons-devis', level: 'error', title: 'Numeros de devis en doublon', detail: `Doublons detectes : ${doublonsDevis.join(', ')}.` });
  const doublonsFactures = duplicateNumbers(data.factures.map((f) => f.numero));
  if (doublonsFactures.length > 0)
    items.push({
      id: 'doublons-factures',
      level: 'error',
      title: 'Numeros de factures en doublon',
      detail: `Doublons detectes : ${doublonsFactures.join(', ')}.`,
    });
  if (!invoiceUnderAnalysis(data.factures))
    items.push({
      id: 'last-invoice',
      level: 'ok',
      title: 'Derniere facture verrouillee',
      detail: "Aucune facture eligible au retour brouillon n'a ete trouvee.",
    });
  if (items.length === 0)
    items.push({ id: 'healthy', level: 'ok', title: 'Donnees coherentes', detail: 'Aucune incoherence critique detectee dans les donnees chargees.' });
  return items;
}

/** The first counter: "OK", or the number of errors. */
export function dataStateLabel(items: readonly DiagnosticItem[]): string {
  const n = items.filter((i) => i.level === 'error').length;
  return n === 0 ? 'OK' : `${n} erreur${n > 1 ? 's' : ''}`;
}
