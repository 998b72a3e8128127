// Accounts under attack: operator rights claimed by address, e-mail links,
// malformed addresses, proxies, sign-up floods and tokens of ended sessions.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { after, before, describe, it } from 'node:test';
import * as fx from './fixtures.js';
import { ok } from './fixtures.js';
import { mailedLinks, openLink, randomAlnum, serverBinary, startServer, stopAndCheck, waitForLink } from './server.js';

// plain: no mail, no confirmation (the embedded default); mailing: an outbox, so confirmation is on.
let plain, mailing;
before(async () => {
  [plain, mailing] = await Promise.all([startServer(), startServer({ outbox: true })]);
});
after(async () => {
  await stopAndCheck(plain);
  await stopAndCheck(mailing);
});

const addOperator = (srv, email) =>
  execFileSync(serverBinary(), ['--data', srv.dataDir, 'admin', 'add-operator', email, '--role', 'owner'], {
    env: { ...process.env, ...srv.commandEnv },
  }).toString();
const newEmail = (label) => `${label}-${randomAlnum(10).toLowerCase()}@example.com`;
const post = (srv, path, body, headers = {}) =>
  srv.fetch(path, { method: 'POST', headers: { 'content-type': 'application/json', ...headers }, body: JSON.stringify(body) });

describe('operator rights', () => {
  it('a stranger signing up with the address of an operator without account gets no rights', async () => {
    const victim = await plain.newUser('victim');
    ok(await victim.client.from('profils').upsert(fx.profil(victim.id), { onConflict: 'id' }));
    const boss = newEmail('boss');
    assert.match(addOperator(plain, boss), /ajoute/);
    const stranger = plain.client();
    const up = await stranger.auth.signUp({ email: boss, password: 'imposteur-1' });
    assert.ok(up.data.session, 'accounts need no confirmation on this server');
    assert.equal(ok(await stranger.rpc('is_admin')), false);
    for (const [fn, args] of [
      ['admin_get_user_support', { p_user_id: victim.id }],
      ['admin_list_users', {}],
      ['admin_update_user_profile', { p_user_id: victim.id, p_patch: { nom: 'Pirate' } }],
    ]) {
      const { error } = await stranger.rpc(fn, args);
      assert.equal(error?.code, '42501', fn);
    }
    // The command run again while the unproven account exists binds nothing either.
    addOperator(plain, boss);
    assert.equal(ok(await stranger.rpc('is_admin')), false);
    assert.equal(ok(await victim.client.from('profils').select('nom').single()).nom, 'Bâtiments Martin');
  });

  it('the account that proves the mailbox gets the rights, whichever came first', async () => {
    // Entry first, then the account confirms its address.
    const first = newEmail('chef');
    addOperator(mailing, first);
    const client = mailing.client();
    assert.equal((await client.auth.signUp({ email: first, password: 'secret-123' })).data.session, null);
    const { params } = await openLink((await waitForLink(mailing.outbox, first)).link);
    ok(await client.auth.setSession({ access_token: params.access_token, refresh_token: params.refresh_token }));
    assert.equal(ok(await client.rpc('is_admin')), true);
    // Proven account first, then the entry.
    const later = await mailing.provenUser('adjoint');
    assert.equal(ok(await later.client.rpc('is_admin')), false);
    addOperator(mailing, later.email);
    assert.equal(ok(await later.client.rpc('is_admin')), true);
  });
});

describe('e-mail links', () => {
  it('sign-up: no session and no sign-in until the link is opened; the link works once', async () => {
    const email = newEmail('inscrit');
    const client = mailing.client();
    const up = await client.auth.signUp({ email, password: 'secret-123', options: { emailRedirectTo: `${mailing.url}/bienvenue` } });
    assert.equal(up.error, null);
    assert.equal(up.data.session, null);
    const early = await mailing.client().auth.signInWithPassword({ email, password: 'secret-123' });
    assert.equal(early.error?.status, 400);
    assert.equal(early.error?.code, 'email_not_confirmed');
    assert.match(early.error.message, /confirm/i);

    const mail = await waitForLink(mailing.outbox, email);
    assert.match(mail.html, /Confirmer mon adresse e-mail/);
    assert.ok(!mail.link.includes('secret-123'));
    const opened = await openLink(mail.link);
    assert.equal(opened.status, 303);
    assert.ok(opened.location.startsWith(`${mailing.url}/bienvenue#`), opened.location);
    assert.equal(opened.params.type, 'signup');
    const user = ok(await mailing.client().auth.getUser(opened.params.access_token)).user;
    assert.equal(user.email, email);
    assert.ok(user.email_confirmed_at);

    const again = await openLink(mail.link);
    assert.equal(again.params.error_code, 'otp_expired');
    assert.equal(again.params.access_token, undefined);
    ok(await mailing.client().auth.signInWithPassword({ email, password: 'secret-123' }));
  });

  it('resend mails the pending link again, which keeps working once, and answers the same for unknown addresses', async () => {
    const email = newEmail('relance');
    await mailing.client().auth.signUp({ email, password: 'secret-123' });
    const firstLink = (await waitForLink(mailing.outbox, email)).link;
    const known = await mailing.client().auth.resend({ type: 'signup', email });
    const unknownEmail = newEmail('inconnu');
    const unknown = await mailing.client().auth.resend({ type: 'signup', email: unknownEmail });
    assert.deepEqual([known.error, unknown.error], [null, null]);
    const second = (await waitForLink(mailing.outbox, email, 2)).link;
    assert.equal(second, firstLink);
    assert.ok((await openLink(firstLink)).params.access_token);
    assert.equal((await openLink(second)).params.error_code, 'otp_expired');
    assert.deepEqual(await mailedLinks(mailing.outbox, unknownEmail), []);
  });

  it('forgotten password: same answer for any address, the link signs in once and the new password replaces the old', async () => {
    const u = await mailing.provenUser('oubli');
    const answers = [];
    for (const email of [u.email, newEmail('personne')]) {
      const res = await post(mailing, `/auth/v1/recover?redirect_to=${encodeURIComponent(mailing.url)}`, { email });
      answers.push([res.status, await res.text()]);
    }
    assert.deepEqual(answers[0], answers[1]);
    assert.equal(answers[0][0], 200);
    const mail = await waitForLink(mailing.outbox, u.email, 2);
    assert.match(mail.subject, /=\?UTF-8\?B\?/);
    assert.match(mail.html, /nouveau mot de passe/);
    const { params } = await openLink(mail.link);
    assert.equal(params.type, 'recovery');
    const client = mailing.client();
    ok(await client.auth.setSession({ access_token: params.access_token, refresh_token: params.refresh_token }));
    ok(await client.auth.updateUser({ password: 'nouveau-secret-9' }));
    assert.equal((await mailing.client().auth.signInWithPassword({ email: u.email, password: u.password })).error?.code, 'invalid_credentials');
    ok(await mailing.client().auth.signInWithPassword({ email: u.email, password: 'nouveau-secret-9' }));
    // The other sessions of the account ended with the change.
    assert.equal((await u.client.from('clients').select('id')).status, 401);
    assert.equal((await openLink(mail.link)).params.error_code, 'otp_expired');
  });

  it('asking again and again for one address is limited, without telling whether it has an account', async () => {
    for (const email of [newEmail('insiste'), (await mailing.provenUser('insiste')).email]) {
      const statuses = [];
      for (let i = 0; i < 7; i++) statuses.push((await post(mailing, '/auth/v1/recover', { email })).status);
      assert.deepEqual(statuses, [200, 200, 200, 200, 200, 429, 429]);
    }
  });

  it('a link never sends the session to an origin that is not allowed', async () => {
    const email = newEmail('detour');
    await post(mailing, `/auth/v1/signup?redirect_to=${encodeURIComponent('https://evil.example/vol')}`, { email, password: 'secret-123' });
    const { location, params } = await openLink((await waitForLink(mailing.outbox, email)).link);
    assert.ok(location.startsWith(`${mailing.url}/#`), location);
    assert.ok(params.access_token);
  });

  it('a new address takes effect when the links sent to it and to the current address are opened', async () => {
    const u = await mailing.provenUser('demenage');
    const next = newEmail('nouvelle');
    const changed = ok(await u.client.auth.updateUser({ email: next }));
    assert.equal(changed.user.email, u.email);
    assert.equal(changed.user.new_email, next);
    assert.match((await openLink((await waitForLink(mailing.outbox, next)).link)).params.message, /autre adresse/);
    // The second link mailed to the account's address (the first confirmed it).
    const { params } = await openLink((await waitForLink(mailing.outbox, u.email, 2)).link);
    assert.equal(params.type, 'email_change');
    assert.equal(ok(await mailing.client().auth.getUser(params.access_token)).user.email, next);
    ok(await mailing.client().auth.signInWithPassword({ email: next, password: u.password }));
  });

  it('without a mail server, recovery says so and accounts need no confirmation', async () => {
    const res = await post(plain, '/auth/v1/recover', { email: newEmail('x') });
    assert.equal(res.status, 400);
    assert.match((await res.json()).msg, /e-mails n'est pas configuré/);
    const s = await (await plain.fetch('/auth/v1/settings')).json();
    assert.equal(s.mailer_autoconfirm, true);
    assert.equal((await (await mailing.fetch('/auth/v1/settings')).json()).mailer_autoconfirm, false);
  });
});

describe('malformed addresses', () => {
  const bad = [
    ['NUL inside', 'a\u0000b@example.com'],
    ['NUL at the end', 'nul@example.com\u0000'],
    ['line break', 'a\r\nBcc: x@example.com'],
    ['two @', 'a@b@example.com'],
    ['no @', 'example.com'],
    ['space', 'a b@example.com'],
    ['too long', `${'a'.repeat(64)}@${'b'.repeat(250)}.com`],
    ['a number', 42],
    ['an object', { email: 'a@example.com' }],
    ['an array', ['a@example.com']],
  ];
  for (const [path, extra] of [
    ['/auth/v1/signup', { password: 'secret-123' }],
    ['/auth/v1/recover', {}],
    ['/auth/v1/resend', { type: 'signup' }],
    ['/auth/v1/token?grant_type=password', { password: 'secret-123' }],
  ]) {
    it(`${path}: a clean 4xx with a message for each`, async () => {
      for (const [name, email] of bad) {
        const res = await post(mailing, path, { email, ...extra });
        const body = await res.json();
        assert.ok(res.status >= 400 && res.status < 500 && res.status !== 429, `${name}: ${res.status} ${JSON.stringify(body)}`);
        assert.ok(typeof body.msg === 'string' && body.msg.length > 0, name);
      }
    });
  }
  it('none of them made an account or a message', async () => {
    const { data } = await mailing.client().auth.signInWithPassword({ email: 'nul@example.com', password: 'secret-123' });
    assert.equal(data.session, null);
    assert.deepEqual(await mailedLinks(mailing.outbox, 'nul@example.com'), []);
  });
});

describe('client address behind a proxy', () => {
  const failOnce = (srv, forwardedFor, email, password = 'wrong-pass') =>
    post(srv, '/auth/v1/token?grant_type=password', { email, password }, { 'x-forwarded-for': forwardedFor });

  it('a trusted proxy: one client locked out does not lock out the others; others cannot escape by forging', async () => {
    const proxied = await startServer({ env: { TOLVANE_TRUSTED_PROXIES: '127.0.0.1' } });
    const direct = await startServer();
    try {
      for (const srv of [proxied, direct]) {
        const u = await srv.newUser('voisin');
        let limited = false;
        // Different addresses each time, so that only the per-address count can stop them.
        for (let i = 0; i < 40 && !limited; i++) limited = (await failOnce(srv, '198.51.100.7', newEmail('devine'))).status === 429;
        assert.ok(limited, 'the guessing client is stopped');
        const neighbour = await failOnce(srv, '198.51.100.8', u.email, u.password);
        const forged = await failOnce(srv, '203.0.113.9, 198.51.100.7', u.email, u.password);
        if (srv === proxied) {
          assert.equal(neighbour.status, 200, 'another client behind the proxy signs in');
          assert.equal(forged.status, 429, 'a forged first hop does not hide the real client');
        } else {
          assert.equal(neighbour.status, 429, 'without trusted proxy the header is not believed');
        }
      }
    } finally {
      await stopAndCheck(proxied);
      await stopAndCheck(direct);
    }
  });
});

describe('sign-up wave', () => {
  it('is rate-limited, answers "trop de demandes" instead of piling up, and /health keeps answering', async () => {
    const srv = await startServer();
    try {
      const wave = Array.from({ length: 150 }, (_, i) => post(srv, '/auth/v1/signup', { email: newEmail(`vague${i}`), password: 'secret-123' }));
      const health = [];
      for (let i = 0; i < 5; i++) health.push((await srv.fetch('/health')).status);
      const answers = await Promise.all(wave.map(async (p) => { const r = await p; return [r.status, (await r.json()).msg ?? '']; }));
      assert.deepEqual(health, [200, 200, 200, 200, 200]);
      const statuses = new Set(answers.map(([s]) => s));
      assert.deepEqual([...statuses].filter((s) => s !== 200 && s !== 429), []);
      const created = answers.filter(([s]) => s === 200).length;
      assert.ok(created > 0 && created <= 40, `${created} accounts`);
      for (const [, msg] of answers.filter(([s]) => s === 429)) assert.match(msg, /trop de demandes/i);
    } finally {
      await stopAndCheck(srv);
    }
  });
});

describe('tokens of ended sessions', () => {
  const endings = [
    ['signed out everywhere', async (u) => ok(await u.client.auth.signOut())],
    ['signed out here only', async (u) => ok(await u.client.auth.signOut({ scope: 'local' }))],
    [
      'revoked for refresh-token reuse',
      async (u) => {
        const first = u.session.refresh_token;
        ok(await plain.client().auth.refreshSession({ refresh_token: first }));
        assert.equal((await plain.client().auth.refreshSession({ refresh_token: first })).error?.code, 'refresh_token_already_used');
      },
    ],
  ];
  for (const [name, end] of endings) {
    it(`${name}: the access token is refused everywhere and nothing is written`, async () => {
      const u = await plain.newUser('fin');
      const token = u.session.access_token;
      ok(await u.client.from('clients').insert(fx.client({ nom: 'Avant' })));
      await end(u);
      const headers = { 'content-type': 'application/json' };
      const attempts = [
        ['GET', '/rest/v1/clients?select=nom'],
        ['POST', '/rest/v1/clients', JSON.stringify(fx.client({ nom: 'Après' }))],
        ['POST', '/storage/v1/object/list/logos', JSON.stringify({ prefix: u.id })],
        ['POST', '/functions/v1/facturx-xml', '{}'],
        ['GET', '/auth/v1/user'],
      ];
      for (const [method, path, body] of attempts) {
        const res = await plain.fetch(path, { method, token, headers, body });
        assert.ok(res.status === 401 || (path === '/auth/v1/user' && res.status === 403), `${method} ${path}: ${res.status}`);
      }
      const again = await plain.client().auth.signInWithPassword({ email: u.email, password: u.password });
      const fresh = plain.client();
      ok(await fresh.auth.setSession(again.data.session));
      assert.deepEqual(ok(await fresh.from('clients').select('nom')), [{ nom: 'Avant' }]);
    });
  }
});
