// Offline cache of the interface in an ordinary browser: the application shell
// (page, scripts, styles, fonts, icons) opens without network; the user's data
// never is cached and always needs the server.
// The build writes its own tag into the cache name, so that every build is a new
// worker with a cache of its own, and the caches of older builds are dropped.
const CACHE = 'brelane-pwa-v13-__BUILD_ID__-static';
const PRECACHE = ['/', '/index.html', '/manifest.json', '/icons/icon-192.png', '/icons/icon-512.png'];
const OFFLINE_TEXT = 'Connexion internet requise pour utiliser Brelane.';
// The backend's services share the origin of the interface: never from the cache.
const BACKEND_PREFIXES = ['/auth/', '/rest/', '/storage/', '/functions/', '/health'];
const STATIC_EXTENSIONS = /\.(?:js|mjs|css|woff2?|png|jpe?g|svg|ico|webp)$/i;

/** How a request is answered: "navigate", "static", or null to leave it to the browser. */
function strategyFor(request, origin) {
  if (request.method !== 'GET') return null;
  let url;
  try {
    url = new URL(request.url);
  } catch {
    return null;
  }
  if (url.protocol !== 'http:' && url.protocol !== 'https:') return null;
  if (url.origin !== origin) return null;
  if (BACKEND_PREFIXES.some((p) => url.pathname === p.replace(/\/$/, '') || url.pathname.startsWith(p))) return null;
  if (request.mode === 'navigate') return 'navigate';
  if (url.pathname.startsWith('/assets/') || url.pathname.startsWith('/icons/') || STATIC_EXTENSIONS.test(url.pathname)) return 'static';
  return null;
}

async function fromNetworkFirst(request) {
  const cache = await caches.open(CACHE);
  try {
    const answer = await fetch(request);
    if (answer.ok) await cache.put('/index.html', answer.clone());
    return answer;
  } catch {
    const stored = await cache.match('/index.html');
    return stored ?? new Response(OFFLINE_TEXT, { status: 503, headers: { 'Content-Type': 'text/plain; charset=utf-8' } });
  }
}

async function fromCacheFirst(request) {
  const cache = await caches.open(CACHE);
  const stored = await cache.match(request);
  if (stored) return stored;
  const answer = await fetch(request);
  if (answer.ok) await cache.put(request, answer.clone());
  return answer;
}

self.addEventListener('install', (event) => {
  event.waitUntil(
    (async () => {
      const cache = await caches.open(CACHE);
      await Promise.all(PRECACHE.map((path) => cache.add(path).catch(() => undefined)));
      await self.skipWaiting();
    })(),
  );
});

self.addEventListener('activate', (event) => {
  event.waitUntil(
    (async () => {
      const names = await caches.keys();
      await Promise.all(names.filter((n) => n.startsWith('brelane-') && n !== CACHE).map((n) => caches.delete(n)));
      await self.clients.claim();
    })(),
  );
});

self.addEventListener('message', (event) => {
  if (event.data && event.data.type === 'SKIP_WAITING') void self.skipWaiting();
});

self.addEventListener('fetch', (event) => {
  const strategy = strategyFor(event.request, self.location.origin);
  if (strategy === 'navigate') event.respondWith(fromNetworkFirst(event.request));
  else if (strategy === 'static') event.respondWith(fromCacheFirst(event.request));
});
