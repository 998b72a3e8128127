// The browser's offer to install the interface as an application, on narrow
// screens, until dismissed.
import { useEffect, useState } from 'react';
import { Download } from 'lucide-react';
import { desktopShell } from '../shell';

export const INSTALL_DISMISSED_KEY = 'brelane_pwa_install_dismissed';

interface InstallEvent extends Event {
  prompt(): Promise<void>;
  userChoice: Promise<{ outcome: 'accepted' | 'dismissed' }>;
}

function dismissed(): boolean {
  try {
    return localStorage.getItem(INSTALL_DISMISSED_KEY) === '1';
  } catch {
    return false;
  }
}

const installed = () => window.matchMedia?.('(display-mode: standalone)').matches === true;
const narrow = () => window.matchMedia?.('(max-width: 767px)').matches === true;

export function InstallPrompt() {
  const [offer, setOffer] = useState<InstallEvent | null>(null);
  const [small, setSmall] = useState(narrow);

  useEffect(() => {
    if (desktopShell() || installed() || dismissed()) return;
    const onOffer = (e: Event) => {
      e.preventDefault();
      setOffer(e as InstallEvent);
    };
    const onInstalled = () => setOffer(null);
    const onResize = () => setSmall(narrow());
    window.addEventListener('beforeinstallprompt', onOffer);
    window.addEventListener('appinstalled', onInstalled);
    window.addEventListener('resize', onResize);
    return () => {
      window.removeEventListener('beforeinstallprompt', onOffer);
      window.removeEventListener('appinstalled', onInstalled);
      window.removeEventListener('resize', onResize);
    };
  }, []);

  if (!offer || !small) return null;

  const install = async () => {
    try {
      await offer.prompt();
      if ((await offer.userChoice).outcome === 'accepted') setOffer(null);
    } catch {
      // the browser withdrew its offer
    }
  };
  const hide = () => {
    try {
      localStorage.setItem(INSTALL_DISMISSED_KEY, '1');
    } catch {
      // storage refused: hidden for this page life only
    }
    setOffer(null);
  };

  return (
    <div role="dialog" aria-label="Installer Brelane" className="fixed inset-x-3 bottom-20 z-40 flex items-center gap-3 rounded-xl border border-line bg-surface p-3 shadow-lg">
      <Download className="h-6 w-6 shrink-0 text-primary-500" aria-hidden="true" />
      <div className="min-w-0 flex-1">
        <p className="text-sm font-semibold text-ink">Installer Brelane</p>
        <p className="text-xs text-muted">Accès direct depuis l'écran d'accueil.</p>
      </div>
      <button type="button" onClick={() => void install()} className="rounded-lg bg-primary-600 px-3 py-1.5 text-sm font-semibold text-white">
        Installer
      </button>
      <button type="button" onClick={hide} className="rounded-lg px-2 py-1.5 text-sm text-muted hover:text-ink">
        Masquer
      </button>
    </div>
  );
}
