// A stolen access token must not keep the account: changing the password
// needs the current one (or a code mailed to the account), a new address is
// confirmed from both mailboxes, the owner is told of every change, and a
// host without mail can reset a password from the command line.
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import fsp from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import * as fx from './fixtures.js';
import { ok } from './fixtures.js';
import { openLink, randomAlnum, serverBinary, startServer, stopAndCheck, waitForLink } from './server.js';

// plain: no mail, no confirmation (the desktop's embedded server); mailing: an outbox, confirmation on.
let plain, mailing;
before(async () => {
  [plain, mailing] = await Promise.all([startServer(), startServer({ outbox: true })]);
});
after(async () => {
  await stopAndCheck(plain);
  await stopAndCheck(mailing);
});

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const newEmail = (label) => `${label}-${randomAlnum(10).toLowerCase()}@example.com`;
const userOf = (srv) => (srv === mailing ? mailing.provenUser('compte') : plain.newUser('compte'));
const WITH_MAIL = 'with mail';
const serverNamed = (name) => (name === WITH_MAIL ? mailing : plain);

// Every message the outbox holds for `to` (subject and decoded HTML), oldest first.
async function mailsTo(outbox, to) {
  const found = [];
  for (const name of (await fsp.readdir(outbox).catch(() => [])).filter((n) => n.endsWith('.eml'))) {
    const file = path.join(outbox, name);
    const text = await fsp.readFile(file, 'utf8');
    if (!text.includes(`To: <${to}>`)) continue;
    const body = text.split('\r\n\r\n').slice(1).join('\r\n\r\n').replace(/\s+/g, '');
    const subject = (text.match(/^Subject: (.*)$/m)?.[1] ?? '').replace(/=\?UTF-8\?B\?([^?]*)\?=/g, (_, b) => Buffer.from(b, 'base64').toString('utf8'));
    found.push({ subject, html: Buffer.from(body, 'base64').toString('utf8'), mtime: (await fsp.stat(file)).mtimeMs });
  }
  return found.sort((a, b) => a.mtime - b.mtime);
}

async function waitForMail(outbox, to, pattern) {
  const deadline = Date.now() + 10000;
  for (;;) {
    const hit = (await mailsTo(outbox, to)).find((m) => pattern.test(m.subject) || pattern.test(m.html));
    if (hit) return hit;
    if (Date.now() > deadline) throw new Error(`no message matching ${pattern} to ${to}`);
    await sleep(50);
  }
}

// The attacker: a client that holds only the owner's access token.
async function thiefOf(srv, u) {
  const thief = srv.client();
  ok(await thief.auth.setSession({ access_token: u.session.access_token, refresh_token: u.session.refresh_token }));
  return thief;
}

async function signsIn(srv, email, password) {
  return !(await srv.client().auth.signInWithPassword({ email, password })).error;
}

describe('a stolen access token', () => {
  for (const name of ['without mail', WITH_MAIL]) {
    it(`${name}: cannot change the password without a proof; the owner's password and data stay`, async () => {
      const srv = serverNamed(name);
      const u = await userOf(srv);
      ok(await u.client.from('clients').insert(fx.client({ nom: 'Client du propriétaire' })));
      const thief = await thiefOf(srv, u);
      const attempts = [
        [{ password: 'pirate-123' }, 'reauthentication_needed', /saisissez votre mot de passe actuel/],
        [{ password: 'pirate-123', current_password: 'devine-123' }, 'current_password_mismatch', /mot de passe actuel est incorrect/],
        [{ password: 'pirate-123', nonce: '123456' }, 'reauthentication_not_valid', /code n'est plus valable/],
      ];
      for (const [attributes, code, message] of attempts) {
        const { error } = await thief.auth.updateUser(attributes);
        assert.equal(error?.status, 400, JSON.stringify(attributes));
        assert.equal(error?.code, code);
        assert.match(error.message, message);
      }
      assert.equal(await signsIn(srv, u.email, 'pirate-123'), false);
      const back = srv.client();
      ok(await back.auth.signInWithPassword({ email: u.email, password: u.password }));
      assert.deepEqual(ok(await back.from('clients').select('nom')), [{ nom: 'Client du propriétaire' }]);
    });

    it(`${name}: with the current password the change is made, other sessions end${name === WITH_MAIL ? ' and the address is told' : ''}`, async () => {
      const srv = serverNamed(name);
      const u = await userOf(srv);
      const other = srv.client();
      ok(await other.auth.signInWithPassword({ email: u.email, password: u.password }));
      ok(await u.client.auth.updateUser({ password: 'nouveau-secret-1', current_password: u.password }));
      assert.equal((await other.from('clients').select('id')).status, 401);
      assert.equal(await signsIn(srv, u.email, u.password), false);
      assert.equal(await signsIn(srv, u.email, 'nouveau-secret-1'), true);
      // The session that made the change goes on.
      ok(await u.client.from('clients').select('id'));
      if (srv === mailing) assert.match((await waitForMail(mailing.outbox, u.email, /mot de passe a été modifié/)).html, /autres sessions/);
    });
  }

  it('guessing the current password is limited per account', async () => {
    const u = await plain.newUser('devine');
    const statuses = [];
    for (let i = 0; i < 7; i++) statuses.push((await u.client.auth.updateUser({ password: 'pirate-123', current_password: `essai-${i}` })).error?.status);
    assert.deepEqual(statuses, [400, 400, 400, 400, 400, 429, 429]);
    assert.equal(await signsIn(plain, u.email, u.password), true);
  });

  it('a code mailed to the account allows one change; wrong codes use it up', async () => {
    const u = await mailing.provenUser('code');
    const codeOf = async (n) => {
      const deadline = Date.now() + 10000;
      for (;;) {
        const codes = (await mailsTo(mailing.outbox, u.email)).map((m) => m.html.match(/>(\d{6})</)?.[1]).filter(Boolean);
        if (codes.length >= n) return codes[n - 1];
        if (Date.now() > deadline) throw new Error('no code mailed');
        await sleep(50);
      }
    };
    ok(await u.client.auth.reauthenticate());
    const first = await codeOf(1);
    const wrong = first === '000000' ? '000001' : '000000';
    for (let i = 0; i < 4; i++) assert.equal((await u.client.auth.updateUser({ password: 'pirate-123', nonce: wrong })).error?.code, 'reauthentication_not_valid');
    ok(await u.client.auth.updateUser({ password: 'par-le-code-1', nonce: first }));
    assert.equal((await u.client.auth.updateUser({ password: 'encore-un-1', nonce: first })).error?.code, 'reauthentication_not_valid');
    // Five wrong tries void the next code, even for its right value.
    ok(await u.client.auth.reauthenticate());
    const second = await codeOf(2);
    const miss = second === '000000' ? '000001' : '000000';
    for (let i = 0; i < 5; i++) await u.client.auth.updateUser({ password: 'pirate-123', nonce: miss });
    assert.equal((await u.client.auth.updateUser({ password: 'trop-tard-1', nonce: second })).error?.code, 'reauthentication_not_valid');
    assert.equal(await signsIn(mailing, u.email, 'par-le-code-1'), true);
    // Only a keyed digest is kept.
    assert.ok(!(await mailing.storedBytes()).includes(Buffer.from(`"${second}"`)));
  });

  it('without mail no code can be asked: the current password is the way', async () => {
    const u = await plain.newUser('sans-mail');
    const { error } = await u.client.auth.reauthenticate();
    assert.equal(error?.status, 400);
    assert.equal(error?.code, 'email_sending_disabled');
    assert.match(error.message, /mot de passe actuel/);
  });
});

describe('a new address', () => {
  it('with mail: confirmed from both mailboxes; the new one alone moves nothing; the old one is told', async () => {
    const u = await mailing.provenUser('demenage');
    const thief = await thiefOf(mailing, u);
    const next = newEmail('pirate');
    const asked = ok(await thief.auth.updateUser({ email: next }));
    assert.equal(asked.user.email, u.email);
    assert.equal(asked.user.new_email, next);
    const toNew = await waitForLink(mailing.outbox, next);
    const toCurrent = await waitForMail(mailing.outbox, u.email, /Confirmez le changement d'adresse/);
    assert.match(toCurrent.html, /depuis cette adresse-ci et depuis la nouvelle/);
    // The thief owns the new mailbox and opens its link: accepted, nothing changes yet.
    const tokenHash = new URL(toNew.link).searchParams.get('token');
    const half = await mailing.fetch('/auth/v1/verify', {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify({ type: 'email_change', token_hash: tokenHash }),
    });
    assert.equal(half.status, 200);
    const halfBody = await half.json();
    assert.equal(halfBody.access_token, undefined);
    assert.match(halfBody.msg, /Confirmez aussi depuis l'autre adresse/);
    assert.equal(ok(await u.client.auth.getUser()).user.email, u.email);
    assert.equal(await signsIn(mailing, next, u.password), false);
    assert.equal(await signsIn(mailing, u.email, u.password), true);
    // The owner's link completes it (here: the owner wanted it after all).
    const currentLink = toCurrent.html.match(/href="([^"]+)"/)[1].replaceAll('&amp;', '&');
    const { params } = await openLink(currentLink);
    assert.equal(params.type, 'email_change');
    assert.equal(ok(await mailing.client().auth.getUser(params.access_token)).user.email, next);
    assert.equal(await signsIn(mailing, next, u.password), true);
    assert.match((await waitForMail(mailing.outbox, u.email, /est désormais/)).html, new RegExp(next.replaceAll('.', '\\.')));
  });

  it('with mail: opened from the current address first, the link says to confirm from the other one', async () => {
    const u = await mailing.provenUser('ordre');
    const next = newEmail('ordre-nouvelle');
    ok(await u.client.auth.updateUser({ email: next }));
    const toCurrent = await waitForMail(mailing.outbox, u.email, /Confirmez le changement d'adresse/);
    const first = await openLink(toCurrent.html.match(/href="([^"]+)"/)[1].replaceAll('&amp;', '&'));
    assert.equal(first.params.access_token, undefined);
    assert.match(first.params.message, /Confirmez aussi depuis l'autre adresse/);
    assert.equal(ok(await u.client.auth.getUser()).user.email, u.email);
    const second = await openLink((await waitForLink(mailing.outbox, next)).link);
    assert.ok(second.params.access_token);
    assert.equal(ok(await u.client.auth.getUser()).user.email, next);
  });

  it('without mail: only with the current password, and then at once', async () => {
    const u = await plain.newUser('adresse');
    const thief = await thiefOf(plain, u);
    const next = newEmail('ailleurs');
    const refused = await thief.auth.updateUser({ email: next });
    assert.equal(refused.error?.code, 'reauthentication_needed');
    assert.equal(ok(await u.client.auth.getUser()).user.email, u.email);
    assert.equal(await signsIn(plain, next, u.password), false);
    const changed = ok(await u.client.auth.updateUser({ email: next, current_password: u.password }));
    assert.equal(changed.user.email, next);
    assert.equal(await signsIn(plain, next, u.password), true);
  });
});

describe('admin reset-password', () => {
  const run = (srv, args, input) =>
    spawnSync(serverBinary(), ['--data', srv.dataDir, 'admin', 'reset-password', ...args], {
      env: { ...process.env, ...srv.commandEnv, TOLVANE_PUBLIC_URL: srv.url },
      input: input ?? '',
      encoding: 'utf8',
    });

  it('prints a single-use recovery link that sets a new password without the old one and ends other sessions', async () => {
    const u = await plain.newUser('oublie');
    const out = run(plain, [u.email]);
    assert.equal(out.status, 0, out.stderr);
    const link = out.stdout.match(/https?:\/\/\S+/)[0];
    assert.ok(!out.stdout.includes(u.password));
    const { params } = await openLink(link);
    assert.equal(params.type, 'recovery');
    const client = plain.client();
    ok(await client.auth.setSession({ access_token: params.access_token, refresh_token: params.refresh_token }));
    ok(await client.auth.updateUser({ password: 'choisi-par-moi-1' }));
    assert.equal((await u.client.from('clients').select('id')).status, 401);
    assert.equal(await signsIn(plain, u.email, 'choisi-par-moi-1'), true);
    assert.equal(await signsIn(plain, u.email, u.password), false);
    assert.equal((await openLink(link)).params.error_code, 'otp_expired');
    // The recovery session's leeway ends with the password it set.
    assert.equal((await client.auth.updateUser({ password: 'encore-1-fois' })).error?.code, 'reauthentication_needed');
  });

  it('--prompt sets the typed password by the same rules and ends every session', async () => {
    const u = await plain.newUser('invite');
    const cases = [
      [[u.email, '--prompt'], 'court\n', 1, /au moins 6 caractères/],
      [[newEmail('inconnu'), '--prompt'], 'assez-long-1\n', 1, /aucun compte/],
      [['--prompt'], '', 2, /usage/],
    ];
    for (const [args, input, status, message] of cases) {
      const out = run(plain, args, input);
      assert.equal(out.status, status, `${args}: ${out.stderr}`);
      assert.match(out.stderr, message);
    }
    assert.equal(await signsIn(plain, u.email, u.password), true, 'refusals changed nothing');
    const out = run(plain, [u.email.toUpperCase(), '--prompt'], 'tape-au-clavier-1\n');
    assert.equal(out.status, 0, out.stderr);
    assert.match(out.stdout, /session\(s\) fermée\(s\)/);
    assert.equal(await signsIn(plain, u.email, 'tape-au-clavier-1'), true);
    assert.equal(await signsIn(plain, u.email, u.password), false);
    assert.equal((await plain.client().auth.refreshSession({ refresh_token: u.session.refresh_token })).error?.status, 400);
    // Another server instance learns of the ending within seconds.
    const deadline = Date.now() + 8000;
    let status;
    do {
      status = (await u.client.from('clients').select('id')).status;
      if (status !== 401) await sleep(250);
    } while (status !== 401 && Date.now() < deadline);
    assert.equal(status, 401);
  });
});
