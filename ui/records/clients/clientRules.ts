// What the clients page derives from the store: names, search, orders, figures and the two exports.
import { errorText } from '../../kit/errors';
import { chiffresClient, num, referencingTable, type Chantier, type Client, type Devis, type Facture } from '../../core';

type Named = Partial<Pick<Client, 'nom' | 'prenom' | 'entreprise'>>;

const trimmed = (s: string | null | undefined) => (s ?? '').trim();

/** The name without the "-" fallback: empty when the client has none. */
export function sortName(c: Named): string {
  const company = trimmed(c.entreprise);
  if (company) return company;
  const person = `${c.prenom ?? ''} ${c.nom ?? ''}`.trim();
  return person || trimmed(c.nom);
}

export function displayName(c: Named): string {
  return sortName(c) || '-';
}

/** The name the deletion question quotes. */
export function deletionName(c: Named): string {
  return trimmed(c.entreprise) || `${c.prenom ?? ''} ${c.nom ?? ''}`.trim();
}

export function initials(c: Named): string {
  const company = trimmed(c.entreprise);
  if (company) return company.charAt(0).toUpperCase();
  const letters = trimmed(c.prenom).charAt(0) + trimmed(c.nom).charAt(0);
  return letters ? letters.toUpperCase() : '?';
}

export interface ClientFigures {
  devis: Devis[];
  factures: Facture[];
  nbDevis: number;
  nbFactures: number;
  caEncaisse: number;
  enAttente: number;
  devisAcceptes: number;
}

const NO_FIGURES: ClientFigures = { devis: [], factures: [], nbDevis: 0, nbFactures: 0, caEncaisse: 0, enAttente: 0, devisAcceptes: 0 };

/** Every client's documents and figures in one pass over the store, so that a long client book stays quick. */
export function figuresByClient(devis: readonly Devis[], factures: readonly Facture[]): (clientId: string) => ClientFigures {
  const quotes = new Map<string, Devis[]>();
  const invoices = new Map<string, Facture[]>();
  const push = <T>(map: Map<string, T[]>, key: string, item: T) => {
    const list = map.get(key);
    if (list) list.push(item);
    else map.set(key, [item]);
  };
  for (const d of devis) push(quotes, d.client_id, d);
  for (const f of factures) push(invoices, f.client_id, f);
  const cache = new Map<string, ClientFigures>();
  return (id) => {
    let found = cache.get(id);
    if (found) return found;
    const ds = quotes.get(id) ?? [];
    const fs = invoices.get(id) ?? [];
    if (ds.length === 0 && fs.length === 0) return NO_FIGURES;
    const c = chiffresClient(fs);
    found = {
      devis: ds,
      factures: fs,
      nbDevis: ds.length,
      nbFactures: c.factures_comptees,
      caEncaisse: c.ca_encaisse_ttc,
      enAttente: c.en_attente_ttc,
      devisAcceptes: ds.filter((d) => d.statut === 'accepte').length,
    };
    cache.set(id, found);
    return found;
  };
}

/** Clients whose name, company, e-mail or town holds the term, case aside; first names are not searched. */
export function searchClients(clients: readonly Client[], term: string): Client[] {
  const t = term.toLowerCase();
  if (t === '') return [...clients];
  return clients.filter((c) => [c.nom, c.entreprise, c.email, c.ville].some((v) => (v ?? '').toLowerCase().includes(t)));
}

export type ClientSort = 'name_asc' | 'created_desc' | 'created_asc' | 'ca_desc' | 'devis_desc' | 'factures_desc';

export const CLIENT_SORTS: readonly { value: ClientSort; label: string }[] = [
  { value: 'name_asc', label: 'Tri : nom A-Z' },
  { value: 'created_desc', label: 'Tri : plus recents' },
  { value: 'created_asc', label: 'Tri : plus anciens' },
  { value: 'ca_desc', label: 'Tri : CA encaisse' },
  { value: 'devis_desc', label: 'Tri : nombre de devis' },
  { value: 'factures_desc', label: 'Tri : nombre de factures' },
];

const FRENCH = new Intl.Collator('fr', { sensitivity: 'base' });
const byText = (a: string, b: string) => (a < b ? -1 : a > b ? 1 : 0);

/** The clients in the chosen order; equal clients keep the store's order (the sort is stable). */
export function sortClients(clients: readonly Client[], order: ClientSort, figures: (id: string) => ClientFigures): Client[] {
  const list = [...clients];
  switch (order) {
    case 'name_asc': {
      const keys = new Map(list.map((c) => [c.id, sortName(c)]));
      return list.sort((a, b) => FRENCH.compare(keys.get(a.id)!, keys.get(b.id)!));
    }
    case 'created_desc':
      return list.sort((a, b) => byText(b.created_at ?? '', a.created_at ?? ''));
    case 'created_asc':
      return list.sort((a, b) => byText(a.created_at ?? '', b.created_at ?? ''));
    case 'ca_desc':
      return list.sort((a, b) => figures(b.id).caEncaisse - figures(a.id).caEncaisse);
    case 'devis_desc':
      return list.sort((a, b) => figures(b.id).nbDevis - figures(a.id).nbDevis);
    case 'factures_desc':
      return list.sort((a, b) => figures(b.id).nbFactures - figures(a.id).nbFactures);
  }
}

const CSV_COLUMNS: readonly [string, (c: Client) => string | null | undefined][] = [
  ['Type', (c) => (c.entreprise ? 'Societe' : 'Particulier')],
  ['Raison sociale', (c) => c.entreprise],
  ['Prenom', (c) => c.prenom],
  ['Nom', (c) => c.nom],
  ['Email', (c) => c.email],
  ['Telephone', (c) => c.telephone],
  ['Adresse', (c) => c.adresse],
  ['Code postal', (c) => c.code_postal],
  ['Ville', (c) => c.ville],
  ['SIRET', (c) => c.siret],
  ['TVA intracommunautaire', (c) => c.tva_intracommunautaire],
  ['Adresse livraison', (c) => c.adresse_livraison],
  ['Code postal livraison', (c) => c.code_postal_livraison],
  ['Ville livraison', (c) => c.ville_livraison],
  ['Notes', (c) => c.notes],
];

const cell = (v: string | null | undefined) => `"${String(v ?? '').replaceAll('"', '""')}"`;

/** The listed clients as CSV text for a spreadsheet: byte-order mark, ";" between cells, every cell quoted. */
export function clientsCsv(listed: readonly Client[]): string {
  const ordered = [...listed].sort((a, b) => (a.entreprise || a.nom || '').localeCompare(b.entreprise || b.nom || ''));
  const lines = [CSV_COLUMNS.map(([title]) => cell(title)).join(';')];
  for (const c of ordered) lines.push(CSV_COLUMNS.map(([, value]) => cell(value(c))).join(';'));
  return `\uFEFF${lines.join('\n')}`;
}

export const CLIENTS_CSV_NAME = 'brelane-clients.csv';

export interface DossierClient {
  app: 'BRELANE';
  type: 'dossier_client';
  version: 1;
  exported_at: string;
  client: Client;
  devis: Devis[];
  factures: Facture[];
  chantiers: Chantier[];
  totaux: {
    nb_devis: number;
    nb_factures: number;
    chiffre_affaires_encaisse_ttc: number;
    montant_en_attente_ttc: number;
    total_facture_ht: number;
    total_facture_tva: number;
    total_facture_ttc: number;
  };
}

/** Everything about one client; a cancelled invoice and its credit note both travel, and their sums cancel out. */
export function dossierClient(
  client: Client,
  store: { devis: readonly Devis[]; factures: readonly Facture[]; chantiers: readonly Chantier[] },
  now: Date = new Date(),
): DossierClient {
  const devis = store.devis.filter((d) => d.client_id === client.id);
  const factures = store.factures.filter((f) => f.client_id === client.id);
  const siteIds = new Set([...devis, ...factures].map((d) => d.chantier_id).filter((id): id is string => !!id));
  const figures = chiffresClient(factures);
  const total = (of: (f: Facture) => unknown) => factures.reduce((acc, f) => acc + num(of(f)), 0);
  return {
    app: 'BRELANE',
    type: 'dossier_client',
    version: 1,
    exported_at: now.toISOString(),
    client,
    devis,
    factures,
    chantiers: store.chantiers.filter((c) => siteIds.has(c.id)),
    totaux: {
      nb_devis: devis.length,
      nb_factures: factures.length,
      chiffre_affaires_encaisse_ttc: figures.ca_encaisse_ttc,
      montant_en_attente_ttc: figures.en_attente_ttc,
      total_facture_ht: total((f) => f.sous_total_ht),
      total_facture_tva: total((f) => f.total_tva),
      total_facture_ttc: total((f) => f.total_ttc),
    },
  };
}

/** "brelane-dossier-client-{slug}-{YYYY-MM-DD}.json"; accented letters become separators, the id stands in for an empty slug. */
export function dossierFileName(client: Client, now: Date = new Date()): string {
  const slug = (sortName(client) || 'client')
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, '-')
    .replace(/^-+|-+$/g, '');
  return `brelane-dossier-client-${slug || client.id}-${now.toISOString().slice(0, 10)}.json`;
}

const REFERRING: Record<string, string> = { devis: 'des devis', factures: 'des factures', chantiers: 'des chantiers' };

/** The alert of a refused deletion; documents still pointing at the client are named in French. */
export function clientDeletionError(error: unknown): string {
  const table = referencingTable(error);
  const reason =
    table == null ? errorText(error) : `ce client est lié à ${REFERRING[table] ?? 'des documents'}. Conservez le client pour garder l'historique.`;
  return `Erreur suppression client : ${reason}`;
}
