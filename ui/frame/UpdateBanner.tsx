// The desktop update banner, bottom right over the pages: the offer, the
// download's progress, then the restart.
import { useEffect, useRef, useState } from 'react';
import { X } from 'lucide-react';
import { primaryButton, secondaryButton } from '../kit/styles';
import { desktopShell, UPDATE_AVAILABLE_EVENT, UPDATE_ERROR_EVENT, type UpdateOffer } from './shell';
import { NO_PROGRESS, nextProgress } from './updateProgress';

export type UpdateBannerState = 'idle' | 'available' | 'downloading' | 'ready' | 'error';

export function UpdateBanner() {
  const [state, setState] = useState<UpdateBannerState>('idle');
  const [offer, setOffer] = useState<UpdateOffer | null>(null);
  const [percent, setPercent] = useState(0);
  const [hidden, setHidden] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  const later = (ms: number, next: UpdateBannerState) => {
    clearTimeout(timer.current);
    timer.current = setTimeout(() => setState(next), ms);
  };

  useEffect(() => {
    const onAvailable = (e: Event) => {
      clearTimeout(timer.current);
      setOffer((e as CustomEvent<UpdateOffer>).detail);
      setState('available');
      setHidden(false);
    };
    const onError = () => {
      setState('error');
      setHidden(false);
      later(4000, 'idle');
    };
    window.addEventListener(UPDATE_AVAILABLE_EVENT, onAvailable);
    window.addEventListener(UPDATE_ERROR_EVENT, onError);
    return () => {
      window.removeEventListener(UPDATE_AVAILABLE_EVENT, onAvailable);
      window.removeEventListener(UPDATE_ERROR_EVENT, onError);
      clearTimeout(timer.current);
    };
  }, []);

  const install = async () => {
    if (!offer) return;
    setState('downloading');
    setPercent(0);
    let progress = NO_PROGRESS;
    try {
      await offer.downloadAndInstall((event) => {
        progress = nextProgress(progress, event);
        setPercent(progress.percent);
      });
      setState('ready');
    } catch (e) {
      console.warn('Mise a jour impossible', e);
      setState('error');
      later(3000, 'available');
    }
  };

  const restart = async () => {
    try {
      const shell = desktopShell();
      if (!shell?.restart) throw new Error('restart unavailable');
      await shell.restart();
    } catch {
      window.location.reload();
    }
  };

  if (state === 'idle' || hidden) return null;

  const close = (
    <button type="button" aria-label="Fermer" onClick={() => setHidden(true)} className="rounded p-1 text-muted hover:bg-app">
      <X className="h-4 w-4" aria-hidden="true" />
    </button>
  );

  return (
    <div
      role="status"
      data-testid="update-banner"
      data-state={state}
      className="fixed bottom-4 right-4 z-50 w-80 rounded-xl border border-line bg-surface p-4 text-sm text-ink shadow-xl"
    >
      {state === 'available' && offer && (
        <>
          <div className="flex items-start justify-between gap-2">
            <p className="font-semibold">Mise à jour — v{offer.version}</p>
            {close}
          </div>
          {offer.body && <p className="mt-2 line-clamp-3 whitespace-pre-line text-muted">{offer.body}</p>}
          <p className="mt-2 text-xs text-muted">Téléchargement en arrière-plan — vous pouvez continuer à travailler.</p>
          <div className="mt-3 flex gap-2">
            <button type="button" className={primaryButton} onClick={() => void install()}>
              Mettre à jour
            </button>
            <button type="button" className={secondaryButton} onClick={() => setHidden(true)}>
              Plus tard
            </button>
          </div>
        </>
      )}
      {state === 'downloading' && (
        <>
          <p className="font-semibold">Téléchargement…</p>
          <p className="mt-2">
            Téléchargement en cours… <span data-testid="update-percent">{percent} %</span>
          </p>
          <div
            className="mt-2 h-2 overflow-hidden rounded-full bg-app"
            role="progressbar"
            aria-valuemin={0}
            aria-valuemax={100}
            aria-valuenow={percent}
          >
            <div className="h-full bg-primary-600 transition-[width]" style={{ width: `${percent}%` }} />
          </div>
          <p className="mt-2 text-xs text-muted">Votre travail est sauvegardé, continuez normalement.</p>
        </>
      )}
      {state === 'ready' && (
        <>
          <div className="flex items-start justify-between gap-2">
            <p className="font-semibold">Prête à installer !</p>
            {close}
          </div>
          <p className="mt-2">✅ Téléchargé. Redémarrez pour appliquer la mise à jour.</p>
          <div className="mt-3 flex gap-2">
            <button type="button" className={primaryButton} onClick={() => void restart()}>
              Redémarrer maintenant
            </button>
            <button type="button" className={secondaryButton} onClick={() => setHidden(true)}>
              Plus tard
            </button>
          </div>
        </>
      )}
      {state === 'error' && (
        <>
          <p className="font-semibold">Erreur de téléchargement</p>
          <p className="mt-2">Impossible de télécharger. Réessayez plus tard.</p>
        </>
      )}
    </div>
  );
}
