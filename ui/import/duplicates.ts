// Rows of a file that are already in the books: a client of the same name and
// postcode, an item of the same reference, a document of the same number.
import type { ValidRow } from './check';
import type { ImportType } from './fields';
import { nameKey } from './rows';

/** What the books hold already, as the store has it. */
export interface ExistingRecords {
  clients: { nom?: string | null; code_postal?: string | null }[];
  produits: { reference?: string | null }[];
  factures: { numero?: string | null }[];
  devis: { numero?: string | null }[];
}

const clientKey = (nom: string | null | undefined, cp: string | null | undefined) =>
  `${nameKey(nom ?? '')}|${(cp ?? '').replace(/\s/g, '')}`;
const codeKey = (text: string | null | undefined) => (text ?? '').trim().toLowerCase();

function keyOfRow(type: ImportType, f: Record<string, string>): string {
  if (type === 'clients') return clientKey(f.nom, f.code_postal);
  if (type === 'produits') return codeKey(f.reference);
  return codeKey(f.numero);
}

function existingKeys(type: ImportType, books: ExistingRecords): Set<string> {
  if (type === 'clients') return new Set(books.clients.map((c) => clientKey(c.nom, c.code_postal)));
  if (type === 'produits') return new Set(books.produits.map((p) => codeKey(p.reference)).filter((k) => k !== ''));
  return new Set(books[type].map((d) => codeKey(d.numero)).filter((k) => k !== ''));
}

/** The numbers of the rows whose record exists already (an item without reference is never one). */
export function findDuplicates(type: ImportType, rows: ValidRow[], books: ExistingRecords): Set<number> {
  const known = existingKeys(type, books);
  const found = new Set<number>();
  for (const row of rows) {
    const key = keyOfRow(type, row.fields);
    if (key !== '' && known.has(key)) found.add(row.number);
  }
  return found;
}
