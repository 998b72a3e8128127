// The offline cache script run in a sandbox with an in-memory cache and a network that can be cut.
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import vm from 'node:vm';
import { describe, expect, test } from 'vitest';
import { offlineCacheAllowed } from './register';
import { buildTag } from './vitePlugin';

const ORIGIN = 'https://app.brelane.test';
const source = readFileSync(fileURLToPath(new URL('./serviceWorker.js', import.meta.url)), 'utf8').replaceAll('__BUILD_ID__', 'b2');

type Listener = (event: unknown) => void;

function sandbox(opts: { online: boolean; oldCaches?: string[] }) {
  const stores = new Map<string, Map<string, Response>>();
  for (const n of opts.oldCaches ?? []) stores.set(n, new Map());
  const keyOf = (r: Request | string) => new URL(typeof r === 'string' ? r : r.url, ORIGIN).pathname;
  const caches = {
    open: async (name: string) => {
      if (!stores.has(name)) stores.set(name, new Map());
      const m = stores.get(name)!;
      return {
        match: async (r: Request | string) => m.get(keyOf(r))?.clone(),
        put: async (r: Request | string, res: Response) => void m.set(keyOf(r), res),
        add: async (r: string) => {
          if (!opts.online) throw new TypeError('Failed to fetch');
          m.set(keyOf(r), new Response(`copie de ${r}`));
        },
      };
    },
    keys: async () => [...stores.keys()],
    delete: async (n: string) => stores.delete(n),
  };
  const fetched: string[] = [];
  const listeners = new Map<string, Listener>();
  const self = {
    location: { origin: ORIGIN },
    addEventListener: (type: string, fn: Listener) => listeners.set(type, fn),
    skipWaiting: async () => undefined,
    clients: { claim: async () => undefined },
  };
  const fetch = async (r: Request) => {
    fetched.push(new URL(r.url).pathname);
    if (!opts.online) throw new TypeError('Failed to fetch');
    return new Response(`reseau ${new URL(r.url).pathname}`, { status: 200 });
  };
  vm.runInNewContext(source, { self, caches, fetch, URL, Response, Request, Promise, console });

  const dispatch = async (type: string, extra: Record<string, unknown> = {}) => {
    let answer: Promise<Response> | undefined;
    let waited: Promise<unknown> | undefined;
    listeners.get(type)?.({ ...extra, respondWith: (p: Promise<Response>) => (answer = p), waitUntil: (p: Promise<unknown>) => (waited = p) });
    await waited;
    return answer;
  };
  const request = (path: string, init: { method?: string; navigate?: boolean } = {}) => {
    const r = new Request(path.startsWith('http') ? path : ORIGIN + path, { method: init.method ?? 'GET' });
    // A Request built in Node cannot carry mode "navigate": the worker only reads it.
    return Object.defineProperty(r, 'mode', { value: init.navigate ? 'navigate' : 'cors' });
  };
  return { stores, fetched, dispatch, request, setOnline: (v: boolean) => (opts.online = v) };
}

describe('offline cache script', () => {
  test('install stores the shell; activation drops the older caches of the application only', async () => {
    const sw = sandbox({ online: true, oldCaches: ['brelane-pwa-v13-b1-static', 'brelane-pwa-v12-static', 'autre-cache'] });
    await sw.dispatch('install');
    await sw.dispatch('activate');
    expect([...sw.stores.keys()].sort()).toEqual(['autre-cache', 'brelane-pwa-v13-b2-static']);
    expect([...sw.stores.get('brelane-pwa-v13-b2-static')!.keys()].sort()).toEqual([
      '/',
      '/icons/icon-192.png',
      '/icons/icon-512.png',
      '/index.html',
      '/manifest.json',
    ]);
  });

  test.each([
    ['/auth/v1/token?grant_type=password'],
    ['/rest/v1/factures?select=*'],
    ['/storage/v1/object/public/logos/u/logo.png'],
    ['/functions/v1/document-pdf'],
    ['/health'],
    ['https://api.piste.gouv.fr/cpro/factures'],
    ['/manifest.json'],
  ])('%s is never answered by the worker', async (path) => {
    const sw = sandbox({ online: true });
    expect(await sw.dispatch('fetch', { request: sw.request(path) })).toBeUndefined();
  });

  test('a POST, even to a static path, is left to the browser', async () => {
    const sw = sandbox({ online: true });
    expect(await sw.dispatch('fetch', { request: sw.request('/assets/app.js', { method: 'POST' }) })).toBeUndefined();
  });

  test('static files come from the cache once fetched, also without network', async () => {
    const sw = sandbox({ online: true });
    const first = await sw.dispatch('fetch', { request: sw.request('/assets/index-abc.js') });
    expect(await first?.text()).toBe('reseau /assets/index-abc.js');
    sw.setOnline(false);
    const again = await sw.dispatch('fetch', { request: sw.request('/assets/index-abc.js') });
    expect(await again?.text()).toBe('reseau /assets/index-abc.js');
    expect(sw.fetched).toEqual(['/assets/index-abc.js']);
  });

  test('a navigation goes to the network first, then falls back to the stored page, else to the 503 text', async () => {
    const sw = sandbox({ online: false });
    const never = await sw.dispatch('fetch', { request: sw.request('/factures', { navigate: true }) });
    expect(never?.status).toBe(503);
    expect(never?.headers.get('content-type')).toBe('text/plain; charset=utf-8');
    expect(await never?.text()).toBe('Connexion internet requise pour utiliser Brelane.');

    sw.setOnline(true);
    const online = await sw.dispatch('fetch', { request: sw.request('/devis', { navigate: true }) });
    expect(await online?.text()).toBe('reseau /devis');
    sw.setOnline(false);
    const offline = await sw.dispatch('fetch', { request: sw.request('/clients', { navigate: true }) });
    expect(offline?.status).toBe(200);
    expect(await offline?.text()).toBe('reseau /devis');
  });
});

test.each([
  ['http:', false, true],
  ['https:', false, true],
  ['https:', true, false],
  ['tolvane:', false, false],
  ['file:', false, false],
])('on %s (in the shell: %s) the worker registers: %s', (protocol, inShell, allowed) => {
  expect(offlineCacheAllowed(protocol, inShell)).toBe(allowed);
});

test('the build tag changes with the build files', () => {
  const a = buildTag({ x: { fileName: 'assets/index-aaa.js', type: 'chunk' } }, 'tpl');
  const b = buildTag({ x: { fileName: 'assets/index-bbb.js', type: 'chunk' } }, 'tpl');
  expect(a).not.toBe(b);
  expect(a).toBe(buildTag({ x: { fileName: 'assets/index-aaa.js', type: 'chunk' } }, 'tpl'));
});
