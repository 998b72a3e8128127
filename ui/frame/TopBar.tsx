// The top bar: page title, version, search, theme, update check and alerts.
import { useEffect, useMemo, useRef, useState } from 'react';
import { useLocation } from 'react-router';
import { Bell, Moon, RefreshCw, Search, Sun } from 'lucide-react';
import { computeAlerts, type AlertId } from './alerts';
import { AlertsPanel } from './AlertsPanel';
import { todayUtc } from './dates';
import { APP_VERSION } from './identity';
import { pageTitle } from './routes';
import { checkForUpdates } from './shell';
import { useAppStore } from './store';

const iconButton =
  'relative flex h-9 w-9 items-center justify-center rounded-lg text-muted hover:bg-primary-500/10 hover:text-ink disabled:opacity-60';

export function TopBar({ onOpenSearch, onOpenReleaseNotes }: { onOpenSearch: () => void; onOpenReleaseNotes: () => void }) {
  const { pathname } = useLocation();
  const theme = useAppStore((s) => s.theme);
  const toggleTheme = useAppStore((s) => s.toggleTheme);
  const devis = useAppStore((s) => s.devis);
  const factures = useAppStore((s) => s.factures);
  const [checking, setChecking] = useState(false);
  const [panelOpen, setPanelOpen] = useState(false);
  // Dismissals last for the page life only.
  const [dismissed, setDismissed] = useState<ReadonlySet<AlertId>>(() => new Set());
  const alertsRef = useRef<HTMLDivElement>(null);

  const today = todayUtc();
  const alerts = useMemo(() => computeAlerts(devis, factures, today), [devis, factures, today]);
  const active = alerts.filter((a) => !dismissed.has(a.id));

  useEffect(() => {
    if (!panelOpen) return;
    const close = (e: MouseEvent) => {
      if (alertsRef.current && !alertsRef.current.contains(e.target as Node)) setPanelOpen(false);
    };
    document.addEventListener('mousedown', close);
    return () => document.removeEventListener('mousedown', close);
  }, [panelOpen]);

  const runUpdateCheck = async () => {
    setChecking(true);
    try {
      await checkForUpdates(true);
    } catch (e) {
      console.warn('Verification des mises a jour impossible', e);
    } finally {
      setChecking(false);
    }
  };

  return (
    <header className="flex h-14 shrink-0 items-center gap-2 border-b border-line bg-surface px-3 md:px-5">
      <h1 data-testid="page-title" className="min-w-0 truncate text-lg font-semibold text-ink">
        {pageTitle(pathname)}
      </h1>
      <button
        type="button"
        title="Voir les notes de mise a jour"
        onClick={onOpenReleaseNotes}
        className="shrink-0 rounded-full border border-line px-2 py-0.5 text-xs font-medium text-muted hover:text-ink"
      >
        v{APP_VERSION}
      </button>

      <div className="ml-auto flex items-center gap-1">
        <button
          type="button"
          onClick={onOpenSearch}
          className="hidden h-9 items-center gap-2 rounded-lg border border-line bg-app px-3 text-sm text-muted hover:text-ink md:flex"
        >
          <Search className="h-4 w-4" aria-hidden="true" />
          <span>Rechercher...</span>
          <kbd className="ml-4 rounded border border-line px-1.5 text-[10px]">Ctrl K</kbd>
        </button>
        <button type="button" title="Rechercher" aria-label="Rechercher" onClick={onOpenSearch} className={`${iconButton} md:hidden`}>
          <Search className="h-5 w-5" />
        </button>

        <button
          type="button"
          title={theme === 'dark' ? 'Mode clair' : 'Mode sombre'}
          aria-label={theme === 'dark' ? 'Mode clair' : 'Mode sombre'}
          onClick={toggleTheme}
          className={iconButton}
        >
          {theme === 'dark' ? <Sun className="h-5 w-5" /> : <Moon className="h-5 w-5" />}
        </button>

        <button
          type="button"
          title="Verifier les mises a jour"
          aria-label="Verifier les mises a jour"
          disabled={checking}
          onClick={() => void runUpdateCheck()}
          className={iconButton}
        >
          <RefreshCw className={`h-5 w-5 ${checking ? 'animate-spin' : ''}`} />
        </button>

        <div ref={alertsRef} className="relative">
          <button
            type="button"
            title="Alertes et points a traiter"
            aria-label="Alertes et points a traiter"
            onClick={() => setPanelOpen((v) => !v)}
            className={iconButton}
          >
            <Bell className="h-5 w-5" />
            {active.length > 0 && (
              <span
                data-testid="alerts-badge"
                className="absolute -right-0.5 -top-0.5 flex h-4 min-w-4 items-center justify-center rounded-full bg-red-600 px-1 text-[10px] font-bold text-white"
              >
                {Math.min(active.length, 9)}
              </span>
            )}
          </button>
          {panelOpen && (
            <AlertsPanel
              alerts={active}
              onDismiss={(id) => setDismissed((s) => new Set(s).add(id))}
              onDismissAll={() => setDismissed(new Set(alerts.map((a) => a.id)))}
            />
          )}
        </div>
      </div>
    </header>
  );
}
