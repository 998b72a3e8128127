// The side bar of wide screens: company header, navigation, help box and the
// settings, legal, admin, sign-out and collapse entries.
import type { ComponentType } from 'react';
import { NavLink } from 'react-router';
import {
  BarChart3,
  Building2,
  ChevronsLeft,
  ChevronsRight,
  FileCheck2,
  FileMinus2,
  FileText,
  FolderOpen,
  HardHat,
  LayoutDashboard,
  LifeBuoy,
  LogOut,
  Receipt,
  Scale,
  Settings,
  ShieldCheck,
  Stethoscope,
  TrendingUp,
  Upload,
  Users,
  type LucideProps,
} from 'lucide-react';
import logoUrl from '../assets/brelane-logo.svg';
import { useAuth } from './auth';
import { PUBLISHER_NAME, SUPPORT_EMAIL } from './identity';
import { NAV_ENTRIES } from './routes';
import { useAppStore } from './store';

const ICONS: Record<string, ComponentType<LucideProps>> = {
  '/dashboard': LayoutDashboard,
  '/clients': Users,
  '/devis': FileText,
  '/factures': FileCheck2,
  '/avoirs': FileMinus2,
  '/achats': Receipt,
  '/chantiers': HardHat,
  '/bibliotheque': FolderOpen,
  '/statistiques': BarChart3,
  '/rentabilite': TrendingUp,
  '/maintenance': Stethoscope,
  '/assistance': LifeBuoy,
  '/import': Upload,
};

function entryClass(active: boolean, collapsed: boolean): string {
  return [
    'flex items-center gap-3 rounded-lg px-3 py-1.5 text-sm font-medium transition-colors',
    collapsed ? 'justify-center' : '',
    active ? 'bg-primary-500 text-white' : 'text-muted hover:bg-primary-500/10 hover:text-ink',
  ].join(' ');
}

function Entry({ to, label, icon: Icon, collapsed }: { to: string; label: string; icon: ComponentType<LucideProps>; collapsed: boolean }) {
  return (
    <NavLink to={to} title={collapsed ? label : undefined} className={({ isActive }) => entryClass(isActive, collapsed)}>
      <Icon className="h-5 w-5 shrink-0" aria-hidden="true" />
      {!collapsed && <span className="truncate">{label}</span>}
    </NavLink>
  );
}

export function Sidebar() {
  const { isAdmin, signOut } = useAuth();
  const collapsed = useAppStore((s) => s.sidebarCollapsed);
  const toggleSidebar = useAppStore((s) => s.toggleSidebar);
  const profil = useAppStore((s) => s.profil);
  const companyName = profil?.nom ? profil.nom : 'Votre societe';

  return (
    <aside
      data-testid="sidebar"
      style={{ width: collapsed ? 64 : 240 }}
      className="hidden h-screen shrink-0 flex-col border-r border-line bg-surface transition-[width] md:flex"
    >
      <div className={`flex h-14 items-center gap-3 border-b border-line px-3 ${collapsed ? 'justify-center' : ''}`}>
        {!isAdmin && profil?.logo_url ? (
          <img src={profil.logo_url} alt="" className="h-9 w-9 shrink-0 rounded-lg object-contain" />
        ) : (
          <span className="flex h-9 w-9 shrink-0 items-center justify-center rounded-lg bg-primary-500 text-white">
            <Building2 className="h-5 w-5" />
          </span>
        )}
        {!collapsed && (
          <div className="min-w-0">
            <p className="truncate text-sm font-semibold text-ink">{isAdmin ? 'Administration SAV' : companyName}</p>
            <p className="truncate text-xs text-muted">{isAdmin ? 'Back-office Brelane' : 'Espace de facturation'}</p>
          </div>
        )}
      </div>

      <nav className="flex-1 space-y-0.5 overflow-y-auto px-2 py-2" aria-label="Navigation principale">
        {!isAdmin &&
          NAV_ENTRIES.map((e) => (
            <Entry key={e.to} to={e.to} label={e.label} icon={ICONS[e.to] ?? FileText} collapsed={collapsed} />
          ))}
      </nav>

      {!collapsed && (
        <div data-testid="help-box" className="mx-2 mb-2 rounded-xl border border-line bg-app p-2.5 text-xs">
          <div className="flex items-center gap-2">
            <img src={logoUrl} alt="BRELANE" className="h-6 w-6" />
            <p className="font-semibold text-ink">Besoin d'aide ?</p>
          </div>
          <p className="mt-1 text-muted">Service client {PUBLISHER_NAME}</p>
          <a href={`mailto:${SUPPORT_EMAIL}?subject=Support%20Brelane`} className="mt-1 block truncate text-primary-500 hover:underline">
            {SUPPORT_EMAIL}
          </a>
        </div>
      )}

      <div className="space-y-0.5 border-t border-line px-2 py-2">
        <Entry to="/parametres" label="Parametres" icon={Settings} collapsed={collapsed} />
        <Entry to="/legal" label="Documents legaux" icon={Scale} collapsed={collapsed} />
        {isAdmin && <Entry to="/admin" label="Admin" icon={ShieldCheck} collapsed={collapsed} />}
        <button
          type="button"
          onClick={() => void signOut().then((r) => r.error && window.alert(r.error))}
          title={collapsed ? 'Deconnexion' : undefined} className={entryClass(false, collapsed) + ' w-full'}>
          <LogOut className="h-5 w-5 shrink-0" aria-hidden="true" />
          {!collapsed && <span>Deconnexion</span>}
        </button>
        <button
          type="button"
          onClick={toggleSidebar}
          title={collapsed ? 'Agrandir' : undefined}
          aria-label={collapsed ? 'Agrandir' : 'Reduire'}
          className={entryClass(false, collapsed) + ' w-full'}
        >
          {collapsed ? <ChevronsRight className="h-5 w-5 shrink-0" /> : <ChevronsLeft className="h-5 w-5 shrink-0" />}
          {!collapsed && <span>Reduire</span>}
        </button>
      </div>
    </aside>
  );
}
