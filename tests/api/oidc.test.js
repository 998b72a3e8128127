// Sign-in through an external OpenID provider, end to end: supabase-js asks
// for the provider, the browser hops server → provider → server, and lands
// back on the interface with a session that supabase-js picks up.
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import { after, before, describe, it } from 'node:test';
import { createClient } from '@supabase/supabase-js';
import { client as clientRow } from './fixtures.js';
import { startProvider } from './oidc_provider.js';
import { decodeJwt, randomAlnum, startServer, stopAndCheck } from './server.js';

const CLIENT_ID = 'brelane-test-client';
const CLIENT_SECRET = `secret-${randomAlnum(24)}`;

let provider;
let srv;
before(async () => {
  provider = await startProvider({ clientId: CLIENT_ID, clientSecret: CLIENT_SECRET });
  srv = await startServer({
    env: {
      TOLVANE_OIDC_GOOGLE_ISSUER: provider.issuer,
      TOLVANE_OIDC_GOOGLE_CLIENT_ID: CLIENT_ID,
      TOLVANE_OIDC_GOOGLE_CLIENT_SECRET: CLIENT_SECRET,
      TOLVANE_OIDC_ALLOW_HTTP: '1',
    },
  });
});
after(async () => {
  try {
    await stopAndCheck(srv);
  } finally {
    await provider?.stop();
  }
  assert.ok(!srv.output.includes(CLIENT_SECRET), 'the client secret never reaches the log');
});

const person = (label, over = {}) => ({
  sub: `sub-${label}-${randomAlnum(8)}`,
  email: `${label}-${randomAlnum(8).toLowerCase()}@example.com`,
  email_verified: true,
  name: 'Camille Martin',
  ...over,
});

const authClient = (auth = {}) =>
  createClient(srv.url, srv.anonKey, { auth: { persistSession: false, autoRefreshToken: false, ...auth } });

// The address supabase-js sends the browser to.
async function startUrl(redirectTo, auth = {}) {
  const c = authClient(auth);
  const { data, error } = await c.auth.signInWithOAuth({ provider: 'google', options: { redirectTo } });
  assert.equal(error, null);
  return { client: c, url: data.url };
}

// One navigation without following it.
async function hop(url) {
  const res = await fetch(url, { redirect: 'manual' });
  const location = res.headers.get('location');
  await res.body?.cancel();
  assert.ok(res.status >= 300 && res.status < 400 && location, `${url} answered ${res.status}`);
  return { status: res.status, location: new URL(location, url) };
}

// Server → provider → server; gives the provider's return address and the final landing.
async function roundTrip(url) {
  const toProvider = await hop(url);
  assert.equal(toProvider.status, 302);
  assert.equal(toProvider.location.origin, provider.issuer);
  const toCallback = await hop(toProvider.location);
  assert.equal(toCallback.location.origin + toCallback.location.pathname, `${srv.url}/auth/v1/callback`);
  const landing = await hop(toCallback.location);
  assert.equal(landing.status, 303);
  return { authorize: toProvider.location, callback: toCallback.location, landing: landing.location };
}

const fragment = (u) => Object.fromEntries(new URLSearchParams(u.hash.slice(1)));

// supabase-js itself, as in a browser opening the landing address with
// detectSessionInUrl on: the session it finds there, or its error.
async function detectInBrowser(landing) {
  const saved = { window: globalThis.window, document: globalThis.document };
  const noop = () => {};
  globalThis.window = {
    location: { href: landing.toString(), hash: landing.hash, assign: noop },
    history: { state: null, replaceState: noop },
    addEventListener: noop,
    removeEventListener: noop,
  };
  globalThis.document = { visibilityState: 'hidden', addEventListener: noop, removeEventListener: noop };
  try {
    const c = authClient({ detectSessionInUrl: true });
    const { error } = await c.auth.initialize();
    const { data } = await c.auth.getSession();
    return { client: c, session: data.session, error };
  } finally {
    globalThis.window = saved.window;
    globalThis.document = saved.document;
  }
}

describe('external sign-in', () => {
  it('lands on the interface with a session in the fragment that supabase-js uses', async () => {
    const who = person('new');
    provider.user = who;
    const redirectTo = `${srv.url}/factures?vue=liste`;
    const { url } = await startUrl(redirectTo);
    assert.ok(url.startsWith(`${srv.url}/auth/v1/authorize?provider=google&redirect_to=`), url);

    const trip = await roundTrip(url);
    const asked = Object.fromEntries(trip.authorize.searchParams);
    assert.equal(asked.response_type, 'code');
    assert.equal(asked.client_id, CLIENT_ID);
    assert.equal(asked.redirect_uri, `${srv.url}/auth/v1/callback`);
    assert.equal(asked.scope, 'openid email profile');
    assert.equal(asked.code_challenge_method, 'S256');
    const exchanged = provider.tokenRequests.at(-1);
    assert.equal(
      crypto.createHash('sha256').update(exchanged.code_verifier).digest('base64url'),
      asked.code_challenge,
      'the code was exchanged with the verifier of the challenge',
    );
    assert.equal(exchanged.client_secret, '(given)');

    assert.equal(trip.landing.origin + trip.landing.pathname + trip.landing.search, redirectTo);
    const f = fragment(trip.landing);
    assert.equal(f.token_type, 'bearer');
    assert.ok(f.provider_token.startsWith('provider-at-'));
    const now = Date.now() / 1000;
    assert.ok(Number(f.expires_in) > 60);
    assert.ok(Math.abs(Number(f.expires_at) - (now + Number(f.expires_in))) < 30, `expires_at ${f.expires_at}`);
    assert.equal(decodeJwt(f.access_token).payload.email, who.email);

    const { client, session, error } = await detectInBrowser(trip.landing);
    assert.equal(error, null);
    assert.ok(session, 'supabase-js found the session');
    assert.equal(session.access_token, f.access_token);
    assert.equal(session.provider_token, f.provider_token);
    assert.equal(session.user.email, who.email);
    assert.equal(session.user.app_metadata.provider, 'google');
    assert.ok(session.user.email_confirmed_at);

    const { data: me, error: meError } = await client.auth.getUser();
    assert.equal(meError, null);
    assert.equal(me.user.id, session.user.id);
    const inserted = await client.from('clients').insert(clientRow({ nom: 'Client externe' })).select().single();
    assert.equal(inserted.error, null);
    const read = await client.from('clients').select('id, nom, user_id');
    assert.equal(read.error, null);
    assert.deepEqual(read.data, [{ id: inserted.data.id, nom: 'Client externe', user_id: me.user.id }]);

    // The same person again: the same account, a new session.
    const again = await roundTrip((await startUrl(redirectTo)).url);
    const second = fragment(again.landing);
    assert.equal(decodeJwt(second.access_token).payload.sub, me.user.id);
    assert.notEqual(second.refresh_token, f.refresh_token);
    // No password was ever set on that account.
    const pw = await authClient().auth.signInWithPassword({ email: who.email, password: 'any-password-1' });
    assert.equal(pw.error?.status, 400);
  });

  it('links a verified address to the password account that has it', async () => {
    const u = await srv.newUser('link');
    provider.user = person('link', { email: u.email.toUpperCase() });
    const trip = await roundTrip((await startUrl(`${srv.url}/`)).url);
    const f = fragment(trip.landing);
    assert.equal(decodeJwt(f.access_token).payload.sub, u.id);

    const c = authClient();
    await c.auth.setSession({ access_token: f.access_token, refresh_token: f.refresh_token });
    const { data, error } = await c.auth.getUser();
    assert.equal(error, null);
    assert.equal(data.user.id, u.id);
    assert.deepEqual(data.user.app_metadata.providers, ['email', 'google']);
    // The password still signs in to the same account.
    const pw = await authClient().auth.signInWithPassword({ email: u.email, password: u.password });
    assert.equal(pw.error, null);
    assert.equal(pw.data.user.id, u.id);
  });

  it('refuses a tampered or replayed state, and sends the browser home with the reason', async () => {
    provider.user = person('state');
    const toProvider = await hop((await startUrl(`${srv.url}/devis`)).url);
    const toCallback = await hop(toProvider.location);
    const tampered = new URL(toCallback.location);
    const state = tampered.searchParams.get('state');
    tampered.searchParams.set('state', (state[0] === 'A' ? 'B' : 'A') + state.slice(1));

    const refused = await hop(tampered);
    assert.equal(refused.status, 303);
    assert.equal(refused.location.origin + refused.location.pathname, `${srv.url}/`);
    const f = fragment(refused.location);
    assert.equal(f.error, 'invalid_request');
    assert.equal(f.error_code, 'bad_oauth_state');
    assert.match(f.error_description, /expirée ou déjà utilisée/);
    assert.equal(f.access_token, undefined);
    const seen = await detectInBrowser(refused.location);
    assert.equal(seen.session, null);
    assert.equal(seen.error?.message, f.error_description, 'supabase-js reports the French description');

    // The genuine state still works, once.
    const landing = await hop(toCallback.location);
    assert.ok(fragment(landing.location).access_token, landing.location.toString());
    assert.equal(landing.location.pathname, '/devis');
    const replay = await hop(toCallback.location);
    assert.equal(fragment(replay.location).error_code, 'bad_oauth_state');
  });

  it('refuses an address the provider has not verified', async () => {
    provider.user = person('unverified', { email_verified: false });
    const trip = await roundTrip((await startUrl(`${srv.url}/`)).url);
    const f = fragment(trip.landing);
    assert.equal(f.error, 'access_denied');
    assert.equal(f.error_code, 'email_not_verified');
    assert.match(f.error_description, /n'est pas vérifiée/);
    assert.equal(f.access_token, undefined);
  });

  it('never sends the session to an origin that is not allowed', async () => {
    provider.user = person('evil');
    const trip = await roundTrip((await startUrl('https://evil.example/steal')).url);
    assert.equal(trip.landing.origin + trip.landing.pathname, `${srv.url}/`);
    assert.ok(fragment(trip.landing).access_token);
  });

  it('hands a PKCE client a one-time code it exchanges for its session', async () => {
    const who = person('pkce');
    provider.user = who;
    const { client, url } = await startUrl(`${srv.url}/clients`, { flowType: 'pkce' });
    assert.match(url, /code_challenge=[A-Za-z0-9_-]{43}&code_challenge_method=s256/);
    const trip = await roundTrip(url);
    assert.equal(trip.landing.hash, '');
    const code = trip.landing.searchParams.get('code');
    assert.ok(code, trip.landing.toString());
    assert.equal(trip.landing.pathname, '/clients');

    const { data, error } = await client.auth.exchangeCodeForSession(code);
    assert.equal(error, null);
    assert.equal(data.session.user.email, who.email);
    const { data: me } = await client.auth.getUser();
    assert.equal(me.user.id, data.session.user.id);
    const read = await client.from('clients').select('id');
    assert.equal(read.error, null);
    assert.deepEqual(read.data, []);

    const res = await srv.fetch('/auth/v1/token?grant_type=pkce', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ auth_code: code, code_verifier: 'x'.repeat(43) }),
    });
    assert.equal(res.status, 404, 'the code served once');
  });

  it('keeps a clear error for a provider that is not configured', async () => {
    const res = await fetch(`${srv.url}/auth/v1/authorize?provider=azure&redirect_to=${encodeURIComponent(srv.url)}`, {
      redirect: 'manual',
    });
    assert.equal(res.status, 400);
    const body = await res.json();
    assert.equal(body.msg, "Le fournisseur de connexion « azure » n'est pas configuré sur ce serveur.");
    const settings = await (await srv.fetch('/auth/v1/settings')).json();
    assert.equal(settings.external.google, true);
    assert.equal(settings.external.azure, false);
  });
});
