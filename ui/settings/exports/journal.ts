// The accounting journal of a year: one CSV line per invoice, for the accountant.
import { fromCents, toCents } from '../../core/money';
import type { Client, Facture } from '../../core/records';

const TITLES = ['Type', 'Numero', 'Date emission', 'Date echeance', 'Date paiement', 'Client', 'SIRET client', 'Objet', 'HT', 'TVA', 'TTC', 'Statut', 'Avoir de'];

const cell = (value: unknown) => `"${(value == null ? '' : String(value)).replace(/"/g, '""')}"`;
const amount = (value: unknown) => fromCents(toCents(value)).toFixed(2);

/** A client as the exports name it: the company, else first and last name. */
export function clientName(client: Client | undefined): string {
  if (!client) return '';
  if (client.entreprise) return client.entreprise;
  return `${client.prenom ?? ''} ${client.nom ?? ''}`.trim();
}

const numbers = new Intl.Collator('fr');

/** By issue date, then number. */
export function byDateThenNumber(a: Pick<Facture, 'date_emission' | 'numero'>, b: Pick<Facture, 'date_emission' | 'numero'>): number {
  const da = a.date_emission ?? '';
  const db = b.date_emission ?? '';
  if (da !== db) return da < db ? -1 : 1;
  return numbers.compare(a.numero ?? '', b.numero ?? '');
}

/**
 * The journal of the given invoices (the year's), byte-order mark first;
 * a credit note names its invoice's number, looked up among `all`.
 */
export function journalCsv(factures: readonly Facture[], all: readonly Facture[], clients: readonly Client[]): string {
  const clientById = new Map(clients.map((c) => [c.id, c]));
  const numeroById = new Map(all.map((f) => [f.id, f.numero]));
  const lines = [TITLES.map(cell).join(';')];
  for (const f of [...factures].sort(byDateThenNumber)) {
    const client = clientById.get(f.client_id);
    lines.push(
      [
        f.avoir_de ? 'Avoir' : 'Facture',
        f.numero,
        f.date_emission,
        f.date_echeance,
        f.date_paiement,
        clientName(client),
        client?.siret,
        f.titre,
        amount(f.sous_total_ht),
        amount(f.total_tva),
        amount(f.total_ttc),
        f.statut,
        f.avoir_de ? (numeroById.get(f.avoir_de) ?? f.avoir_de) : '',
      ]
        .map(cell)
        .join(';'),
    );
  }
  return `\uFEFF${lines.join('\n')}`;
}

export const journalFileName = (year: string) => `brelane-comptable-${year}.csv`;
