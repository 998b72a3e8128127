// The frame around every page: start-up screens, sign-in gate, bars, routes.
import { Suspense, useEffect, useState } from 'react';
import { Navigate, useLocation } from 'react-router';
import { useAuth } from './auth';
import { BottomBar } from './BottomBar';
import { PAGES } from './pages';
import { ReleaseNotesDialog } from './ReleaseNotesDialog';
import { resolveRoute } from './routes';
import { LoadingScreen, StartupErrorScreen } from './screens';
import { SearchDialog } from './SearchDialog';
import { checkForUpdates, desktopShell, fitWindow } from './shell';
import { NewPasswordScreen, SignInScreen } from './SignInScreen';
import { applyThemeMarker, useAppStore } from './store';
import { Sidebar } from './Sidebar';
import { TopBar } from './TopBar';
import { useUserData } from './useUserData';

function RouteView() {
  const { pathname } = useLocation();
  const { isAdmin } = useAuth();
  const decision = resolveRoute(pathname, isAdmin);
  if ('redirect' in decision) return <Navigate to={decision.redirect} replace />;
  const Page = PAGES[decision.page];
  return <Page doc={decision.doc} />;
}

function Layout() {
  const [searchOpen, setSearchOpen] = useState(false);
  const [notesOpen, setNotesOpen] = useState(false);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if ((e.ctrlKey || e.metaKey) && e.key.toLowerCase() === 'k') {
        e.preventDefault();
        setSearchOpen(true);
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  return (
    <div className="flex h-screen overflow-hidden bg-app text-ink">
      <Sidebar />
      <div className="flex min-w-0 flex-1 flex-col">
        <TopBar onOpenSearch={() => setSearchOpen(true)} onOpenReleaseNotes={() => setNotesOpen(true)} />
        <main className="flex-1 overflow-y-auto p-4 pb-24 md:p-6">
          <Suspense fallback={<p className="text-sm text-muted">Chargement...</p>}>
            <RouteView />
          </Suspense>
        </main>
      </div>
      <BottomBar />
      {searchOpen && <SearchDialog onClose={() => setSearchOpen(false)} />}
      {notesOpen && <ReleaseNotesDialog onClose={() => setNotesOpen(false)} />}
    </div>
  );
}

export function App() {
  const { loading, session, user, isAdmin, recovering } = useAuth();
  const theme = useAppStore((s) => s.theme);
  const load = useUserData(session ? (user?.id ?? 'session') : null, isAdmin);

  useEffect(() => applyThemeMarker(theme), [theme]);

  // Shell-only start-up work: skipped in a browser.
  useEffect(() => {
    if (!desktopShell()) return;
    void fitWindow();
    checkForUpdates(false).catch(() => undefined);
  }, []);

  if (loading) return <LoadingScreen text="Chargement de BRELANE..." />;
  if (!session) return <SignInScreen />;
  if (recovering) return <NewPasswordScreen />;
  if (!isAdmin) {
    if (load.status === 'failed') return <StartupErrorScreen message={load.message} />;
    if (load.status !== 'ready') return <LoadingScreen text="Chargement de vos donnees..." />;
  }
  return <Layout />;
}
