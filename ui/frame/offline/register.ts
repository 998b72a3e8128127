// The offline cache script belongs to the ordinary browser only: the desktop
// window serves the interface on its own scheme, where a worker has no place.
import { desktopShell } from '../shell';

/** Registration is for pages served over http(s) outside the desktop shell. */
export function offlineCacheAllowed(protocol: string, inShell: boolean): boolean {
  return !inShell && (protocol === 'http:' || protocol === 'https:');
}

async function unregisterAll(container: ServiceWorkerContainer): Promise<void> {
  try {
    const registrations = await container.getRegistrations();
    await Promise.all(registrations.map((r) => r.unregister()));
  } catch (e) {
    console.warn('[Brelane] Echec nettoyage Service Worker desktop :', e);
  }
}

async function register(container: ServiceWorkerContainer): Promise<void> {
  try {
    const registration = await container.register('/sw.js', { scope: '/' });
    console.info('[Brelane] Service Worker enregistre :', registration.scope);
    registration.addEventListener('updatefound', () => {
      const incoming = registration.installing;
      incoming?.addEventListener('statechange', () => {
        if (incoming.state === 'installed' && container.controller) console.info('[Brelane] Nouvelle version disponible. Rechargez la page.');
      });
    });
  } catch (e) {
    console.warn('[Brelane] Echec enregistrement Service Worker :', e);
  }
}

/** In the shell, removes any worker left registered; in a browser, registers /sw.js once the page has loaded. */
export function setUpOfflineCache(): void {
  if (typeof window === 'undefined' || typeof navigator === 'undefined') return;
  const container = navigator.serviceWorker;
  if (!container) return;
  if (!offlineCacheAllowed(window.location.protocol, desktopShell() != null)) {
    void unregisterAll(container);
    return;
  }
  if (document.readyState === 'complete') void register(container);
  else window.addEventListener('load', () => void register(container), { once: true });
}
