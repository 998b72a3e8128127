// The page of each route, loaded on first use.
import { lazy, type ComponentType, type LazyExoticComponent } from 'react';
import type { PageId } from './routes';

export interface PageProps {
  doc?: string;
}

type Page = LazyExoticComponent<ComponentType<PageProps>>;

const pending = (title: string): Page =>
  lazy(async () => {
    const { PendingPage } = await import('./PendingPage');
    return { default: () => <PendingPage title={title} /> };
  });

export const PAGES: Record<PageId, Page> = {
  dashboard: lazy(() => import('../analytics/dashboard/DashboardPage')),
  clients: lazy(() => import('../records/clients/ClientsPage')),
  devis: lazy(() => import('../documents/quotes/DevisPage')),
  factures: lazy(() => import('../documents/invoices/FacturesPage').then((m) => ({ default: m.FacturesRoute }))),
  avoirs: lazy(() => import('../documents/invoices/FacturesPage').then((m) => ({ default: m.AvoirsRoute }))),
  achats: lazy(() => import('../records/achats/AchatsPage')),
  chantiers: lazy(() => import('../records/chantiers/ChantiersPage')),
  bibliotheque: lazy(() => import('../records/produits/BibliothequePage')),
  statistiques: lazy(() => import('../analytics/statistics/StatistiquesPage')),
  rentabilite: lazy(() => import('../analytics/rentabilite/RentabilitePage')),
  maintenance: lazy(() => import('../settings/MaintenancePage')),
  assistance: lazy(() => import('./AssistancePage')),
  import: lazy(() => import('../import/ImportPage')),
  parametres: lazy(() => import('../settings/ParametresPage')),
  legal: lazy(() => import('./LegalPages').then((m) => ({ default: m.LegalIndexPage }))),
  legalDoc: lazy(() => import('./LegalPages').then((m) => ({ default: m.LegalDocumentPage }))),
  admin: lazy(() => import('../operator/AdminPage')),
};
