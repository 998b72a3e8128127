// The frame around every page: start-up screens, sign-in gate, bars, routes.
import { Suspense, useEffect, useState } from 'react';
import { Navigate, useLocation } from 'react-router';
import { useAuth } from './auth';
import { BottomBar } from './BottomBar';
import { installErrorListeners } from './errorLog';
import { PageErrorBoundary } from './ErrorScreen';
import { APP_VERSION } from './identity';
import { InstallPrompt } from './offline/InstallPrompt';
import { setUpOfflineCache } from './offline/register';
import { PAGES } from './pages';
import { ReleaseNotesDialog } from './ReleaseNotesDialog';
import { acknowledgeReleaseNotes, releaseNotesDue } from './releaseNotes';
import { resolveRoute } from './routes';
import { LoadingScreen, StartupErrorScreen } from './screens';
import { SearchDialog } from './SearchDialog';
import { checkForUpdates, desktopShell, fitWindow } from './shell';
import { NewPasswordScreen, SignInScreen } from './SignInScreen';
import { applyThemeMarker, useAppStore } from './store';
import { Sidebar } from './Sidebar';
import { TopBar } from './TopBar';
import { UpdateBanner } from './UpdateBanner';
import { useUserData } from './useUserData';
import { onboardingDone, welcomeDue } from './welcome';
import { WelcomeAssistant } from './WelcomeAssistant';

function RouteView() {
  const { pathname } = useLocation();
  const { isAdmin } = useAuth();
  const decision = resolveRoute(pathname, isAdmin);
  if ('redirect' in decision) return <Navigate to={decision.redirect} replace />;
  const Page = PAGES[decision.page];
  return <Page doc={decision.doc} />;
}

// Once closed, the assistant stays closed for the rest of the page life.
let welcomeClosed = false;

function Layout() {
  const { isAdmin, user } = useAuth();
  const { pathname } = useLocation();
  const [searchOpen, setSearchOpen] = useState(false);
  const [notesOpen, setNotesOpen] = useState(false);
  const [announce, setAnnounce] = useState(() => !isAdmin && releaseNotesDue(APP_VERSION));
  const [welcome, setWelcome] = useState(
    () => !welcomeClosed && user != null && welcomeDue({ isAdmin, loaded: true, profil: useAppStore.getState().profil, done: onboardingDone() }),
  );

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
          <PageErrorBoundary key={pathname}>
            <Suspense fallback={<p className="text-sm text-muted">Chargement...</p>}>
              <RouteView />
            </Suspense>
          </PageErrorBoundary>
        </main>
      </div>
      <BottomBar />
      <UpdateBanner />
      {searchOpen && <SearchDialog onClose={() => setSearchOpen(false)} />}
      {notesOpen && <ReleaseNotesDialog onClose={() => setNotesOpen(false)} />}
      {announce && !welcome && !isAdmin && (
        <ReleaseNotesDialog
          mode="announce"
          onClose={() => {
            acknowledgeReleaseNotes(APP_VERSION);
            setAnnounce(false);
          }}
        />
      )}
      {welcome && user && !isAdmin && (
        <WelcomeAssistant
          userId={user.id}
          onClose={() => {
            welcomeClosed = true;
            setWelcome(false);
          }}
        />
      )}
      <InstallPrompt />
    </div>
  );
}

export function App() {
  const { loading, session, user, isAdmin, recovering } = useAuth();
  const theme = useAppStore((s) => s.theme);
  const load = useUserData(session ? (user?.id ?? 'session') : null, isAdmin);

  useEffect(() => applyThemeMarker(theme), [theme]);

  useEffect(() => {
    installErrorListeners();
    setUpOfflineCache();
  }, []);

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
