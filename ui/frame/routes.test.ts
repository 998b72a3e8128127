import { describe, expect, test } from 'vitest';
import { NAV_ENTRIES, pageTitle, resolveRoute } from './routes';

const BUSINESS = [
  '/dashboard', '/clients', '/devis', '/factures', '/avoirs', '/achats', '/chantiers', '/bibliotheque',
  '/statistiques', '/rentabilite', '/maintenance', '/assistance', '/import', '/parametres',
];

describe('resolveRoute', () => {
  test.each(BUSINESS)('%s is shown to a business user and sends an operator to /admin', (path) => {
    expect(resolveRoute(path, false)).toEqual({ page: path.slice(1) });
    expect(resolveRoute(path, true)).toEqual({ redirect: '/admin' });
  });
  test('the home route and unknown paths go to the home of each', () => {
    for (const path of ['/', '', '/inconnu', '/devis/123', '/admin/x', '/legal/a/b']) {
      expect(resolveRoute(path, false)).toEqual({ redirect: '/dashboard' });
      expect(resolveRoute(path, true)).toEqual({ redirect: '/admin' });
    }
  });
  test('/admin is for operators only', () => {
    expect(resolveRoute('/admin', true)).toEqual({ page: 'admin' });
    expect(resolveRoute('/admin', false)).toEqual({ redirect: '/dashboard' });
  });
  test('the legal pages are shown to everyone', () => {
    for (const admin of [false, true]) {
      expect(resolveRoute('/legal', admin)).toEqual({ page: 'legal' });
      expect(resolveRoute('/legal/cgu', admin)).toEqual({ page: 'legalDoc', doc: 'cgu' });
    }
  });
  test.each([
    ['/legal/conditions%20generales', 'conditions generales'],
    ['/legal/100%', '100%'],
    ['/legal/%E0%A4%A', '%E0%A4%A'],
  ])('%s opens the legal reader on %j, malformed escapes kept as typed', (path, doc) => {
    expect(resolveRoute(path, false)).toEqual({ page: 'legalDoc', doc });
  });
  test('a trailing slash is the same path', () => {
    expect(resolveRoute('/factures/', false)).toEqual({ page: 'factures' });
  });
});

describe('pageTitle', () => {
  test.each([
    ['/dashboard', 'Tableau de bord'],
    ['/maintenance', 'Diagnostic'],
    ['/admin', 'Administration SAV'],
    ['/parametres', 'Parametres'],
    ['/legal/cgv', 'Documents legaux'],
    ['/legal', 'BRELANE'],
    ['/achats', 'BRELANE'],
    ['/import', 'BRELANE'],
    ['/ailleurs', 'BRELANE'],
  ])('%s → %s', (path, title) => expect(pageTitle(path)).toBe(title));
});

test('thirteen navigation entries in order', () => {
  expect(NAV_ENTRIES.map((e) => e.label)).toEqual([
    'Tableau de bord', 'Clients', 'Devis', 'Factures', 'Avoirs', 'Achats & TVA', 'Chantiers', 'Bibliotheque',
    'Statistiques', 'Rentabilite', 'Diagnostic', 'Assistance', 'Importer donnees',
  ]);
});
