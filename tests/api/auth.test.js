import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import { after, before, describe, it } from 'node:test';
import * as fx from './fixtures.js';
import { UUID, ok } from './fixtures.js';
import { decodeJwt, randomAlnum, startServer, stopAndCheck } from './server.js';

let srv;
before(async () => {
  srv = await startServer();
});
after(() => stopAndCheck(srv));

const refreshWith = (refresh_token) => srv.client().auth.refreshSession({ refresh_token });

describe('sign-up', () => {
  it('returns a session at once whose access token names the user', async () => {
    const client = srv.client();
    const email = `signup-${randomAlnum(8).toLowerCase()}@example.com`;
    const { data, error } = await client.auth.signUp({ email, password: 'secret-123' });
    assert.equal(error, null);
    const { user, session } = data;
    assert.match(user.id, UUID);
    assert.equal(user.email, email);
    assert.ok(session, 'a session');
    assert.equal(session.user.id, user.id);
    assert.equal(session.token_type, 'bearer');
    assert.ok(session.expires_in > 0);
    assert.ok(session.refresh_token.length >= 16);

    const { header, payload } = decodeJwt(session.access_token);
    assert.equal(header.alg, 'HS256');
    assert.equal(payload.sub, user.id);
    assert.equal(payload.email, email);
    assert.equal(payload.role, 'authenticated');
    const now = Date.now() / 1000;
    assert.ok(payload.exp > now && payload.exp <= now + 24 * 3600, `exp ${payload.exp}`);
    const [h, p, sig] = session.access_token.split('.');
    const expected = crypto.createHmac('sha256', srv.jwtSecret).update(`${h}.${p}`).digest('base64url');
    assert.equal(sig, expected, 'signed with TOLVANE_JWT_SECRET');
  });

  it('refuses a second account with the same e-mail', async () => {
    const u = await srv.newUser('twice');
    const { data, error } = await srv.client().auth.signUp({ email: u.email, password: 'another-pass-1' });
    assert.ok(error, 'an error');
    assert.ok(error.status >= 400 && error.status < 500, `status ${error.status}`);
    assert.ok(error.message.length > 0);
    assert.equal(data.session, null);
    // The first account's password still works.
    const again = await srv.client().auth.signInWithPassword({ email: u.email, password: u.password });
    assert.equal(again.error, null);
    assert.equal(again.data.user.id, u.id);
  });
});

describe('sign-in with password', () => {
  it('opens a new session for the same user', async () => {
    const u = await srv.newUser('signin');
    const client = srv.client();
    const { data, error } = await client.auth.signInWithPassword({ email: u.email, password: u.password });
    assert.equal(error, null);
    assert.equal(data.user.id, u.id);
    assert.equal(data.user.email, u.email);
    assert.notEqual(data.session.access_token, u.session.access_token);
    assert.notEqual(data.session.refresh_token, u.session.refresh_token);
    assert.equal(decodeJwt(data.session.access_token).payload.sub, u.id);
  });

  it('refuses a wrong password and an unknown e-mail with the same message', async () => {
    const u = await srv.newUser('wrongpw');
    const wrong = await srv.client().auth.signInWithPassword({ email: u.email, password: u.password + 'x' });
    const unknown = await srv.client().auth.signInWithPassword({
      email: `nobody-${randomAlnum(8).toLowerCase()}@example.com`,
      password: u.password,
    });
    for (const r of [wrong, unknown]) {
      assert.ok(r.error, 'an error');
      assert.equal(r.error.status, 400);
      assert.equal(r.data.session, null);
      assert.ok(r.error.message.trim().length > 0, 'a message');
      assert.ok(!r.error.message.includes(u.password), 'never echoes the password');
    }
    assert.equal(wrong.error.message, unknown.error.message, 'does not tell which accounts exist');
  });
});

describe('refresh', () => {
  it('rotates the refresh token and refuses the old one once used', async () => {
    const u = await srv.newUser('refresh');
    const old = u.session.refresh_token;
    const first = await refreshWith(old);
    assert.equal(first.error, null);
    const s = first.data.session;
    assert.equal(s.user.id, u.id);
    assert.notEqual(s.refresh_token, old, 'a new refresh token');
    assert.equal(decodeJwt(s.access_token).payload.sub, u.id);

    // The new token works in turn, and its access token is accepted.
    const second = await refreshWith(s.refresh_token);
    assert.equal(second.error, null);
    assert.notEqual(second.data.session.refresh_token, s.refresh_token);
    const c = srv.client();
    await c.auth.setSession(second.data.session);
    const me = await c.auth.getUser();
    assert.equal(me.error, null);
    assert.equal(me.data.user.id, u.id);

    for (const used of [old, s.refresh_token]) {
      const reuse = await refreshWith(used);
      assert.ok(reuse.error, 'a used refresh token is refused');
      assert.equal(reuse.data.session, null);
    }
  });

  it('refuses an unknown refresh token', async () => {
    const r = await refreshWith(randomAlnum(32));
    assert.ok(r.error);
    assert.ok(r.error.status >= 400 && r.error.status < 500, `status ${r.error.status}`);
  });
});

describe('current user', () => {
  it('getUser answers the signed-in user', async () => {
    const u = await srv.newUser('getuser');
    const { data, error } = await u.client.auth.getUser();
    assert.equal(error, null);
    assert.equal(data.user.id, u.id);
    assert.equal(data.user.email, u.email);
  });

  it('getUser refuses a token signed with another secret', async () => {
    const u = await srv.newUser('getuser-forged');
    const forged = srv.token({ sub: u.id, email: u.email, session_id: crypto.randomUUID() }, { secret: 'not-the-secret' });
    const { data, error } = await srv.client().auth.getUser(forged);
    assert.ok(error, 'an error');
    assert.ok([401, 403].includes(error.status), `status ${error.status}`);
    assert.equal(data.user, null);
  });
});

describe('sign-out', () => {
  it('ends every session of the user: their refresh tokens are refused', async () => {
    const u = await srv.newUser('signout');
    const other = srv.client();
    const second = await other.auth.signInWithPassword({ email: u.email, password: u.password });
    assert.equal(second.error, null);

    const { error } = await u.client.auth.signOut();
    assert.equal(error, null);
    const local = await u.client.auth.getSession();
    assert.equal(local.data.session, null);

    for (const token of [u.session.refresh_token, second.data.session.refresh_token]) {
      const r = await refreshWith(token);
      assert.ok(r.error, 'refresh after sign-out is refused');
    }
    // The account itself is intact.
    const back = await srv.client().auth.signInWithPassword({ email: u.email, password: u.password });
    assert.equal(back.error, null);
  });
});

describe('is_admin', () => {
  it('answers false for an ordinary account', async () => {
    const u = await srv.newUser('notadmin');
    const { data, error } = await u.client.rpc('is_admin');
    assert.equal(error, null);
    assert.equal(data, false);
  });
});

describe('operator functions', () => {
  it('refuse an ordinary account and change nothing', async () => {
    const u = await srv.newUser('notop');
    const victim = await srv.newUser('victim');
    ok(await victim.client.from('profils').upsert(fx.profil(victim.id), { onConflict: 'id' }));
    ok(await victim.client.from('compteurs').upsert({ user_id: victim.id, cle: 'factures:2026', valeur: 9 }, { onConflict: 'user_id,cle' }));
    const c = ok(await victim.client.from('clients').insert(fx.client()).select('id').single());
    const inv = ok(await victim.client.from('factures').insert(fx.facture({ client_id: c.id, statut: 'emise', numero: await fx.granted(victim.client, 'F269') })).select().single());

    const calls = [
      ['admin_list_users', {}],
      ['admin_list_admins', {}],
      ['admin_get_audit_log', { p_limit: 5 }],
      ['admin_upsert_admin_user', { p_email: u.email, p_role: 'owner' }],
      ['admin_toggle_admin_user', { p_email: u.email, p_actif: true }],
      ['admin_get_user_support', { p_user_id: victim.id }],
      ['admin_update_user_profile', { p_user_id: victim.id, p_patch: { nom: 'Pirate' } }],
      ['admin_search_factures', { p_query: 'F269', p_user_id: victim.id }],
      ['admin_retour_brouillon', { p_facture_id: inv.id }],
      ['admin_reset_compteur', { p_user_id: victim.id, p_cle: 'factures', p_valeur: 0 }],
    ];
    for (const [fn, args] of calls) {
      const res = await u.client.rpc(fn, args);
      assert.ok(res.error, `${fn} refused, got ${JSON.stringify(res.data)?.slice(0, 200)}`);
      assert.ok(res.status >= 400 && res.status < 500 && res.error.code !== 'PGRST202', `${fn}: ${res.status} ${JSON.stringify(res.error)}`);
    }
    assert.equal(ok(await u.client.rpc('is_admin')), false);
    assert.equal(ok(await victim.client.from('profils').select('nom').eq('id', victim.id).single()).nom, 'Bâtiments Martin');
    assert.deepEqual(ok(await victim.client.from('factures').select('statut, numero').eq('id', inv.id).single()), { statut: 'emise', numero: 'F269' });
    assert.deepEqual(ok(await victim.client.from('compteurs').select('valeur').eq('cle', 'factures:2026').single()), { valeur: 9 });
  });
});

describe('secrets at rest and in logs', () => {
  it('passwords and tokens are neither stored nor logged in clear', async () => {
    const u = await srv.newUser('secrets');
    const refreshed = await refreshWith(u.session.refresh_token);
    assert.equal(refreshed.error, null);
    const secrets = [u.password, u.session.refresh_token, refreshed.data.session.refresh_token, u.session.access_token, srv.jwtSecret];
    const data = await srv.storedBytes();
    assert.ok(data.includes(Buffer.from(u.email)), 'the account is stored');
    for (const s of secrets.slice(0, 3)) assert.ok(!data.includes(Buffer.from(s)), `stored in clear: ${s.slice(0, 6)}…`);
    assert.ok(data.includes(Buffer.from('$argon2id$')), 'passwords hashed with argon2id');
    for (const s of secrets) assert.ok(!srv.output.includes(s), `logged: ${s.slice(0, 6)}…`);
  });
});

describe('external identity providers', () => {
  it('a provider that is not configured answers a clear error', async () => {
    const res = await srv.fetch(`/auth/v1/authorize?provider=google&redirect_to=${encodeURIComponent(srv.url)}`, { redirect: 'manual' });
    const text = await res.text();
    assert.ok(res.status >= 400 && res.status < 500, `status ${res.status}: ${text.slice(0, 200)}`);
    assert.match(text, /google/i);
  });
});

describe('e-mail confirmation setting', () => {
  it('when on, sign-up gives no session and sign-in waits for the confirmation', async () => {
    const strict = await startServer({ env: { TOLVANE_CONFIRM_EMAIL: 'true' } });
    try {
      const email = `confirm-${randomAlnum(8).toLowerCase()}@example.com`;
      const up = await strict.client().auth.signUp({ email, password: 'secret-123' });
      assert.equal(up.error, null);
      assert.equal(up.data.session, null);
      assert.equal(up.data.user?.email, email);
      const inn = await strict.client().auth.signInWithPassword({ email, password: 'secret-123' });
      assert.ok(inn.error, 'refused until confirmed');
      assert.equal(inn.data.session, null);
    } finally {
      await stopAndCheck(strict);
    }
  });
});

// Last: it leaves this client address rate-limited.
describe('failed sign-ins', () => {
  it('are rate-limited: after repeated failures even the right password waits', async () => {
    const u = await srv.newUser('guess');
    let limited = null;
    for (let i = 0; i < 20 && !limited; i++) {
      const r = await srv.client().auth.signInWithPassword({ email: u.email, password: `wrong-${i}` });
      assert.ok(r.error);
      if (r.error.status === 429) limited = r.error;
    }
    assert.ok(limited, 'a 429 within 20 failures');
    assert.ok(limited.message.length > 0);
    const right = await srv.client().auth.signInWithPassword({ email: u.email, password: u.password });
    assert.equal(right.error?.status, 429);
  });
});
