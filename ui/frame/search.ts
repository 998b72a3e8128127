// Matching of the search dialog over the shared lists.
import type { Client, Devis, Facture } from '../core/records';
import { displayNumber, isDraftNumber } from '../core/drafts';
import { formatEuro } from '../core/format';

export const MAX_RESULTS = 20;

export type ResultKind = 'client' | 'devis' | 'facture';

export interface SearchResult {
  kind: ResultKind;
  id: string;
  title: string;
  subtitle: string;
  amount: string | null;
  route: '/clients' | '/devis' | '/factures';
}

type SearchClient = Pick<Client, 'id' | 'entreprise' | 'prenom' | 'nom' | 'email' | 'ville' | 'siret'>;
type SearchDoc = Pick<Devis, 'id' | 'numero' | 'titre' | 'client_id' | 'sous_total_ht' | 'total_ttc'>;

/** The company name, else the first and last names joined by a space. */
export function clientDisplayName(c: Pick<Client, 'entreprise' | 'prenom' | 'nom'>): string {
  if (c.entreprise) return c.entreprise;
  return [c.prenom, c.nom].filter((x) => x != null && x !== '').join(' ');
}

const has = (text: string | null | undefined, q: string) => text != null && text.toLowerCase().includes(q);

export function searchAll(
  query: string,
  clients: readonly SearchClient[],
  devis: readonly SearchDoc[],
  factures: readonly Pick<Facture, 'id' | 'numero' | 'titre' | 'client_id' | 'total_ttc'>[],
): SearchResult[] {
  const q = query.trim().toLowerCase();
  if (q === '') return [];
  const results: SearchResult[] = [];
  const names = new Map<string, string>();
  for (const c of clients) names.set(c.id, clientDisplayName(c));

  for (const c of clients) {
    if (results.length >= MAX_RESULTS) return results;
    const name = names.get(c.id) ?? '';
    if (has(name, q) || has(c.email, q) || has(c.ville, q) || (c.siret != null && c.siret.includes(q)))
      results.push({ kind: 'client', id: c.id, title: name, subtitle: c.email || c.ville || '', amount: null, route: '/clients' });
  }
  const docMatches = (d: { numero: string; titre: string; client_id: string }) =>
    has(d.numero, q) || has(d.titre, q) || has(names.get(d.client_id), q);
  for (const d of devis) {
    if (results.length >= MAX_RESULTS) return results;
    if (!docMatches(d)) continue;
    results.push({
      kind: 'devis',
      id: d.id,
      title: isDraftNumber(d.numero) ? `Brouillon - ${d.titre}` : d.numero,
      subtitle: d.titre,
      amount: formatEuro(d.sous_total_ht),
      route: '/devis',
    });
  }
  for (const f of factures) {
    if (results.length >= MAX_RESULTS) return results;
    if (!docMatches(f)) continue;
    results.push({
      kind: 'facture',
      id: f.id,
      title: displayNumber(f.numero),
      subtitle: f.titre,
      amount: formatEuro(f.total_ttc),
      route: '/factures',
    });
  }
  return results;
}

/** Down and Up stop at both ends of the list. */
export function moveSelection(current: number, step: 1 | -1, count: number): number {
  if (count === 0) return 0;
  return Math.min(count - 1, Math.max(0, current + step));
}
