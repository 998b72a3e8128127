// Which page a path shows, for a business user and for an operator. The path
// alone decides; every unknown path goes to the home route.
export type PageId =
  | 'dashboard'
  | 'clients'
  | 'devis'
  | 'factures'
  | 'avoirs'
  | 'achats'
  | 'chantiers'
  | 'bibliotheque'
  | 'statistiques'
  | 'rentabilite'
  | 'maintenance'
  | 'assistance'
  | 'import'
  | 'parametres'
  | 'legal'
  | 'legalDoc'
  | 'admin';

export type RouteDecision = { redirect: string } | { page: PageId; doc?: string };

const BUSINESS_PAGES: Record<string, PageId> = {
  '/dashboard': 'dashboard',
  '/clients': 'clients',
  '/devis': 'devis',
  '/factures': 'factures',
  '/avoirs': 'avoirs',
  '/achats': 'achats',
  '/chantiers': 'chantiers',
  '/bibliotheque': 'bibliotheque',
  '/statistiques': 'statistiques',
  '/rentabilite': 'rentabilite',
  '/maintenance': 'maintenance',
  '/assistance': 'assistance',
  '/import': 'import',
  '/parametres': 'parametres',
};

export const homeOf = (isAdmin: boolean): string => (isAdmin ? '/admin' : '/dashboard');

function normalisePath(pathname: string): string {
  const p = pathname.replace(/\/+$/, '');
  return p === '' ? '/' : p;
}

/** A path segment decoded; a malformed escape (a lone "%") is kept as typed instead of failing. */
function decodeSegment(segment: string): string {
  try {
    return decodeURIComponent(segment);
  } catch {
    return segment;
  }
}

export function resolveRoute(pathname: string, isAdmin: boolean): RouteDecision {
  const path = normalisePath(pathname);
  if (path === '/legal') return { page: 'legal' };
  const legal = /^\/legal\/([^/]+)$/.exec(path);
  if (legal?.[1]) return { page: 'legalDoc', doc: decodeSegment(legal[1]) };
  if (path === '/admin') return isAdmin ? { page: 'admin' } : { redirect: '/dashboard' };
  const page = BUSINESS_PAGES[path];
  if (page) return isAdmin ? { redirect: '/admin' } : { page };
  // "/" and every unknown path: the home route of each.
  return { redirect: homeOf(isAdmin) };
}

const TITLES: Record<string, string> = {
  '/dashboard': 'Tableau de bord',
  '/clients': 'Clients',
  '/devis': 'Devis',
  '/factures': 'Factures',
  '/avoirs': 'Avoirs',
  '/chantiers': 'Chantiers',
  '/statistiques': 'Statistiques',
  '/parametres': 'Parametres',
  '/rentabilite': 'Rentabilite',
  '/bibliotheque': 'Bibliotheque',
  '/maintenance': 'Diagnostic',
  '/assistance': 'Assistance',
  '/admin': 'Administration SAV',
};

/** The top bar's title for a path. */
export function pageTitle(pathname: string): string {
  const path = normalisePath(pathname);
  if (path.startsWith('/legal/')) return 'Documents legaux';
  return TITLES[path] ?? 'BRELANE';
}

export interface NavEntry {
  label: string;
  to: string;
}

export const NAV_ENTRIES: readonly NavEntry[] = [
  { label: 'Tableau de bord', to: '/dashboard' },
  { label: 'Clients', to: '/clients' },
  { label: 'Devis', to: '/devis' },
  { label: 'Factures', to: '/factures' },
  { label: 'Avoirs', to: '/avoirs' },
  { label: 'Achats & TVA', to: '/achats' },
  { label: 'Chantiers', to: '/chantiers' },
  { label: 'Bibliotheque', to: '/bibliotheque' },
  { label: 'Statistiques', to: '/statistiques' },
  { label: 'Rentabilite', to: '/rentabilite' },
  { label: 'Diagnostic', to: '/maintenance' },
  { label: 'Assistance', to: '/assistance' },
  { label: 'Importer donnees', to: '/import' },
];

export const BOTTOM_ENTRIES: readonly NavEntry[] = [
  { label: 'Accueil', to: '/dashboard' },
  { label: 'Clients', to: '/clients' },
  { label: 'Devis', to: '/devis' },
  { label: 'Factures', to: '/factures' },
  { label: 'Réglages', to: '/parametres' },
  { label: 'Plus', to: '/bibliotheque' },
];
