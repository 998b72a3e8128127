// Strangers against accounts: signing up again over a pending account,
// guessing passwords in parallel while the server is busy, and using the
// limits to lock the owner out of sign-in or recovery. Each client address
// is told to the server through a trusted proxy's X-Forwarded-For.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { after, before, describe, it } from 'node:test';
import { createClient } from '@supabase/supabase-js';
import * as fx from './fixtures.js';
import { ok } from './fixtures.js';
import { mailedLinks, openLink, randomAlnum, serverBinary, startServer, stopAndCheck, waitForLink } from './server.js';

// mailing: confirmation on, links in an outbox. busy: one password check at a
// time (three workers), so that parallel guesses find the pool full.
let mailing, busy;
before(async () => {
  [mailing, busy] = await Promise.all([
    startServer({ outbox: true, env: { TOLVANE_TRUSTED_PROXIES: '127.0.0.1' } }),
    startServer({ env: { TOLVANE_TRUSTED_PROXIES: '127.0.0.1', TOLVANE_WORKERS: '3' } }),
  ]);
});
after(async () => {
  await stopAndCheck(mailing);
  await stopAndCheck(busy);
});

const newEmail = (label) => `${label}-${randomAlnum(10).toLowerCase()}@example.com`;
let lastOctet = 0;
const newAddress = () => `198.51.100.${++lastOctet}`;
// A client whose requests come from `address`.
const from = (srv, address) =>
  createClient(srv.url, srv.anonKey, {
    auth: { persistSession: false, autoRefreshToken: false },
    global: { headers: { 'x-forwarded-for': address } },
  });
const post = (srv, address, path, body) =>
  srv.fetch(path, {
    method: 'POST',
    headers: { 'content-type': 'application/json', 'x-forwarded-for': address },
    body: JSON.stringify(body),
  });
const addOperator = (srv, email) =>
  execFileSync(serverBinary(), ['--data', srv.dataDir, 'admin', 'add-operator', email, '--role', 'owner'], {
    env: { ...process.env, ...srv.commandEnv },
  }).toString();
const tokenOf = (link) => new URL(link).searchParams.get('token');
const signIn = (srv, address, email, password) => from(srv, address).auth.signInWithPassword({ email, password });

// A confirmed account that signed in from `address`, with one row of its own
// to check afterwards.
async function owner(srv, label, address) {
  const email = newEmail(label);
  const password = `Pw-${randomAlnum(16)}`;
  const client = from(srv, address);
  const up = ok(await client.auth.signUp({ email, password }));
  if (!up.session) {
    const { params } = await openLink((await waitForLink(srv.outbox, email)).link);
    ok(await client.auth.setSession({ access_token: params.access_token, refresh_token: params.refresh_token }));
  }
  ok(await client.auth.signInWithPassword({ email, password }));
  ok(await client.from('clients').insert(fx.client({ nom: `Client de ${label}` })));
  return { srv, label, email, password, address };
}
// Signs the owner in from their address and finds their row as it was.
async function ownRowsAsTheyWere(u) {
  const fresh = from(u.srv, u.address);
  ok(await fresh.auth.signInWithPassword({ email: u.email, password: u.password }));
  assert.deepEqual(ok(await fresh.from('clients').select('nom')).map((r) => r.nom), [`Client de ${u.label}`]);
}

describe('signing up again over a pending account', () => {
  it('keeps the first password and link: the owner confirms their own credentials, the stranger gets nothing', async () => {
    const email = newEmail('patron');
    // Registered as an operator beforehand: the rights go to whoever proves the mailbox.
    addOperator(mailing, email);
    const owner = from(mailing, newAddress());
    const mine = await owner.auth.signUp({ email, password: 'le-mot-du-patron' });
    assert.equal(mine.error, null);
    assert.equal(mine.data.session, null);
    const firstLink = (await waitForLink(mailing.outbox, email)).link;

    const strangerAddress = newAddress();
    const stranger = from(mailing, strangerAddress);
    const theirs = await stranger.auth.signUp({ email, password: 'le-mot-du-pirate' });
    const fresh = await stranger.auth.signUp({ email: newEmail('temoin'), password: 'le-mot-du-pirate' });
    // Answered exactly like a sign-up of an unknown address.
    assert.equal(theirs.error, null);
    assert.equal(theirs.data.session, null);
    assert.deepEqual(Object.keys(theirs.data.user).sort(), Object.keys(fresh.data.user).sort());
    assert.notEqual(theirs.data.user.id, mine.data.user.id);
    assert.equal((await stranger.auth.resend({ type: 'signup', email })).error, null);

    // The mailbox received the same link each time.
    const mails = await waitForLink(mailing.outbox, email, 3).then(() => mailedLinks(mailing.outbox, email));
    assert.equal(mails.length, 3);
    assert.deepEqual(new Set(mails.map((m) => tokenOf(m.link))), new Set([tokenOf(firstLink)]));

    // Before the link: neither password opens the account.
    assert.equal((await signIn(mailing, strangerAddress, email, 'le-mot-du-pirate')).error?.code, 'invalid_credentials');
    assert.equal((await signIn(mailing, newAddress(), email, 'le-mot-du-patron')).error?.code, 'email_not_confirmed');

    // The owner opens the newest mail: it confirms the owner's account and password.
    const { params } = await openLink(mails.at(-1).link);
    assert.ok(params.access_token, JSON.stringify(params));
    const confirmed = ok(await mailing.client().auth.getUser(params.access_token)).user;
    assert.equal(confirmed.id, mine.data.user.id);
    assert.equal((await openLink(firstLink)).params.error_code, 'otp_expired', 'a link works once');

    const pirate = await signIn(mailing, strangerAddress, email, 'le-mot-du-pirate');
    assert.equal(pirate.error?.code, 'invalid_credentials');
    assert.equal(pirate.data.session, null);
    const back = from(mailing, newAddress());
    ok(await back.auth.signInWithPassword({ email, password: 'le-mot-du-patron' }));
    assert.equal(ok(await back.rpc('is_admin')), true);
  });

  it('the first link keeps working after later sign-ups and resends', async () => {
    const email = newEmail('premier');
    const address = newAddress();
    ok(await from(mailing, address).auth.signUp({ email, password: 'premier-mot-1' }));
    const firstLink = (await waitForLink(mailing.outbox, email)).link;
    const stranger = from(mailing, newAddress());
    await stranger.auth.signUp({ email, password: 'autre-mot-2' });
    await stranger.auth.resend({ type: 'signup', email });
    await waitForLink(mailing.outbox, email, 3);
    const { params } = await openLink(firstLink);
    assert.ok(params.access_token, JSON.stringify(params));
    ok(await from(mailing, address).auth.signInWithPassword({ email, password: 'premier-mot-1' }));
    assert.equal((await signIn(mailing, address, email, 'autre-mot-2')).error?.code, 'invalid_credentials');
  });
});

describe('parallel password guesses while the server is busy', () => {
  it('check at most ten passwords per e-mail, and the owner still signs in', async (t) => {
    const ownerAddress = newAddress();
    const u = await owner(busy, 'assiege', ownerAddress);
    const other = await owner(busy, 'voisin', newAddress());
    const strangers = [newAddress(), newAddress(), newAddress(), newAddress()];
    const tally = { checked: 0, busy: 0, limited: 0, other: [] };
    let guess = 0;
    for (let round = 0; round < 15; round++) {
      const burst = strangers.flatMap((address) =>
        Array.from({ length: 12 }, () => post(busy, address, '/auth/v1/token?grant_type=password', { email: u.email, password: `devine-${++guess}` })),
      );
      let limitedThisRound = 0;
      for (const res of await Promise.all(burst)) {
        const body = await res.json();
        if (res.status === 400 && body.error_code === 'invalid_credentials') tally.checked++;
        else if (res.status === 429 && /en cours/.test(body.msg)) tally.busy++;
        else if (res.status === 429 && /tentatives de connexion/.test(body.msg)) (tally.limited++, limitedThisRound++);
        else tally.other.push([res.status, body]);
      }
      if (limitedThisRound === burst.length) break;
    }
    t.diagnostic(`answers: ${JSON.stringify(tally)}`);
    assert.deepEqual(tally.other, []);
    assert.ok(tally.busy > 0, `the pool was found busy (${JSON.stringify(tally)})`);
    assert.equal(tally.checked, 10, JSON.stringify(tally));
    // Any further guess, from any of them or a new address, is refused unexamined.
    assert.equal((await signIn(busy, newAddress(), u.email, u.password)).error?.status, 429);
    // The owner, from the address they use, and another user are served.
    await ownRowsAsTheyWere(u);
    await ownRowsAsTheyWere(other);
  });
});

describe('strangers cannot lock the owner out', () => {
  it('five wrong passwords from elsewhere slow that address, not the owner', async () => {
    const u = await owner(mailing, 'proprio', newAddress());
    const stranger = newAddress();
    const answers = [];
    for (let i = 0; i < 7; i++) answers.push((await signIn(mailing, stranger, u.email, `faux-${i}`)).error?.status);
    assert.deepEqual(answers, [400, 400, 400, 400, 400, 429, 429]);
    assert.equal((await signIn(mailing, stranger, u.email, u.password)).error?.status, 429, 'not examined from there');
    // The owner signs in from their usual address, and from a new one too.
    await ownRowsAsTheyWere(u);
    ok(await signIn(mailing, newAddress(), u.email, u.password));
  });

  it('recovery asked again and again by a stranger keeps the owner\'s link and the owner\'s own requests', async () => {
    const u = await owner(mailing, 'oublieux', newAddress());
    const before = (await mailedLinks(mailing.outbox, u.email)).length;
    ok(await from(mailing, u.address).auth.resetPasswordForEmail(u.email));
    const ownLink = (await waitForLink(mailing.outbox, u.email, before + 1)).link;

    const stranger = newAddress();
    const statuses = [];
    for (let i = 0; i < 7; i++) statuses.push((await post(mailing, stranger, '/auth/v1/recover', { email: u.email })).status);
    assert.deepEqual(statuses, [200, 200, 200, 200, 200, 429, 429]);
    // The owner may still ask, and every mail holds the same link.
    assert.equal((await post(mailing, u.address, '/auth/v1/recover', { email: u.email })).status, 200);
    const recoveries = (await waitForLink(mailing.outbox, u.email, before + 7).then(() => mailedLinks(mailing.outbox, u.email)))
      .filter((m) => m.link.includes('type=recovery'));
    assert.equal(recoveries.length, 7);
    assert.deepEqual(new Set(recoveries.map((m) => tokenOf(m.link))), new Set([tokenOf(ownLink)]));
    // Nothing changed meanwhile: the password works, the data is there.
    await ownRowsAsTheyWere(u);

    // The first link opens the recovery and sets the new password.
    const { params } = await openLink(ownLink);
    assert.equal(params.type, 'recovery', JSON.stringify(params));
    const client = from(mailing, u.address);
    ok(await client.auth.setSession({ access_token: params.access_token, refresh_token: params.refresh_token }));
    ok(await client.auth.updateUser({ password: 'nouveau-mot-9' }));
    ok(await signIn(mailing, u.address, u.email, 'nouveau-mot-9'));
    // Used, it is dead, and a later request mails a new link.
    assert.equal((await openLink(ownLink)).params.error_code, 'otp_expired');
    assert.equal((await post(mailing, newAddress(), '/auth/v1/recover', { email: u.email })).status, 200);
    const next = (await waitForLink(mailing.outbox, u.email, before + 8)).link;
    assert.notEqual(tokenOf(next), tokenOf(ownLink));
    assert.equal((await openLink(next)).params.type, 'recovery');
  });
});
