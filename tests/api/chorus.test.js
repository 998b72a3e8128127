// chorus-pro-submit and chorus-pro-status against a PISTE gateway and Chorus
// Pro of the suite on loopback: the token, the deposit, the status and what
// happens when any of them refuses; the PISTE secret never comes back.
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import net from 'node:net';
import { after, before, describe, it } from 'node:test';
import { chorusPeer } from './chorus_peer.js';
import { startServer, stopAndCheck } from './server.js';

const CLIENT_ID = 'app-' + crypto.randomUUID();
const CLIENT_SECRET = 'sec-' + crypto.randomBytes(18).toString('hex');
const ACCOUNT = Buffer.from('tech@example.fr:motdepasse').toString('base64');
const XML = '<?xml version="1.0" encoding="UTF-8"?><rsm:CrossIndustryInvoice xmlns:rsm="urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100"/>';
const xmlBase64 = Buffer.from(XML, 'utf8').toString('base64');

let peer, srv, srvDown, srvStrict, u, closedPort;

const errorText = async (r) => (await r.error?.context?.json?.())?.error;

const submitBody = (over = {}) => ({
  clientId: CLIENT_ID,
  clientSecret: CLIENT_SECRET,
  sandbox: false,
  siretEmetteur: '12345678901234',
  siretDestinataire: '11000201100044',
  numeroDossier: 'F2026-014',
  xmlBase64,
  ...over,
});
const invoke = (user, name, body) => user.client.functions.invoke(name, { body });

async function unusedPort() {
  return new Promise((resolve) => {
    const s = net.createServer();
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

before(async () => {
  peer = await chorusPeer({ clientId: CLIENT_ID, clientSecret: CLIENT_SECRET });
  srv = await startServer({ env: { ...peer.env, TOLVANE_PISTE_ALLOW_HTTP: '1', TOLVANE_CHORUS_ACCOUNT: ACCOUNT } });
  closedPort = await unusedPort();
  srvDown = await startServer({
    env: {
      TOLVANE_PISTE_URL: `http://127.0.0.1:${closedPort}`,
      TOLVANE_PISTE_TOKEN_URL: `http://127.0.0.1:${closedPort}/api/oauth/token`,
      TOLVANE_PISTE_ALLOW_HTTP: '1',
    },
  });
  srvStrict = await startServer({ env: peer.env });
  u = await srv.newUser('chorus');
});
after(async () => {
  await stopAndCheck(srv);
  await stopAndCheck(srvDown);
  await stopAndCheck(srvStrict);
  await peer?.close();
});

describe('chorus-pro-submit', () => {
  it('gets a token with the given credentials and deposits the XML', async () => {
    const before = peer.requests.length;
    const r = await invoke(u, 'chorus-pro-submit', submitBody());
    assert.equal(r.error, null, await errorText(r));
    assert.match(r.data.idDepot, /^CPP\d{10}$/);
    assert.equal(r.data.dateDepot, '2026-03-14');

    const [token, deposit, ...rest] = peer.requests.slice(before);
    assert.deepEqual(rest, []);
    assert.equal(token.env, 'prod');
    assert.deepEqual(token.form, { grant_type: 'client_credentials', client_id: CLIENT_ID, client_secret: CLIENT_SECRET, scope: 'openid' });
    assert.equal(deposit.path, '/cpro/factures/v1/deposer/flux');
    assert.match(deposit.headers.authorization, /^Bearer [0-9a-f]{32}$/);
    assert.equal(deposit.headers['cpro-account'], ACCOUNT);
    assert.deepEqual(deposit.json, { fichierFlux: xmlBase64, nomFichier: 'F2026-014.xml', syntaxeFlux: 'IN_DP_E1_CII_16B', avecSignature: false });
    assert.equal(Buffer.from(deposit.json.fichierFlux, 'base64').toString('utf8'), XML);
  });

  it('uses the sandbox addresses when asked', async () => {
    const before = peer.requests.length;
    const r = await invoke(u, 'chorus-pro-submit', submitBody({ sandbox: true }));
    assert.equal(r.error, null, await errorText(r));
    assert.deepEqual(peer.requests.slice(before).map((q) => `${q.env} ${q.path}`), ['sandbox /api/oauth/token', 'sandbox /cpro/factures/v1/deposer/flux']);
  });

  it('answers a French error, and nothing else, when PISTE refuses the credentials', async () => {
    const before = peer.requests.length;
    const wrong = 'wrong-' + crypto.randomBytes(12).toString('hex');
    const r = await invoke(u, 'chorus-pro-submit', submitBody({ clientSecret: wrong }));
    assert.ok(r.error);
    assert.equal(r.error.context.status, 401);
    const body = await r.error.context.json();
    assert.deepEqual(Object.keys(body), ['error']);
    assert.match(body.error, /^Identifiants PISTE refuses/);
    assert.ok(!body.error.includes(wrong) && !body.error.includes(CLIENT_ID));
    // The gateway said no: the deposit was never attempted.
    assert.deepEqual(peer.requests.slice(before).map((q) => q.path), ['/api/oauth/token']);
  });

  it('reports a deposit Chorus Pro rejects', async () => {
    const r = await invoke(u, 'chorus-pro-submit', submitBody({ xmlBase64: Buffer.from('<Invoice/>').toString('base64') }));
    assert.equal(r.error.context.status, 422);
    assert.equal(await errorText(r), 'Depot refuse par Chorus Pro : Le flux ne respecte pas la syntaxe annoncee');
  });

  it('checks its input before calling anyone', async () => {
    const before = peer.requests.length;
    for (const [over, re] of [
      [{ clientSecret: '' }, /^Renseignez les credentials PISTE\.$/],
      [{ clientId: undefined }, /^Renseignez les credentials PISTE\.$/],
      [{ siretEmetteur: '123' }, /SIRET/],
      [{ siretDestinataire: '1234567890123x' }, /SIRET du destinataire/],
      [{ numeroDossier: '' }, /Numero/],
      [{ xmlBase64: '<xml>' }, /Base64/],
    ]) {
      const r = await invoke(u, 'chorus-pro-submit', submitBody(over));
      assert.equal(r.error?.context.status, 400, JSON.stringify(over));
      assert.match(await errorText(r), re);
    }
    assert.equal(peer.requests.length, before);
  });

  it('says when the service cannot be reached', async () => {
    const user = await srvDown.newUser('chorus-down');
    const r = await invoke(user, 'chorus-pro-submit', submitBody());
    assert.equal(r.error.context.status, 502);
    assert.equal(await errorText(r), 'Service Chorus Pro (PISTE) injoignable. Reessayez plus tard.');
  });

  it('refuses plain-http addresses unless allowed', async () => {
    const before = peer.requests.length;
    const user = await srvStrict.newUser('chorus-strict');
    const r = await invoke(user, 'chorus-pro-submit', submitBody());
    assert.equal(r.error.context.status, 503);
    assert.match(await errorText(r), /https/);
    assert.equal(peer.requests.length, before);
  });

  it('needs a signed-in user', async () => {
    const r = await fetch(`${srv.url}/functions/v1/chorus-pro-submit`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', apikey: srv.anonKey },
      body: JSON.stringify(submitBody()),
    });
    assert.equal(r.status, 401);
  });
});

describe('chorus-pro-status', () => {
  it('maps the processing report to the invoice status', async () => {
    const sub = await invoke(u, 'chorus-pro-submit', submitBody({ numeroDossier: 'F2026-015' }));
    assert.equal(sub.error, null, await errorText(sub));
    const idDepot = sub.data.idDepot;
    const status = () => invoke(u, 'chorus-pro-status', { clientId: CLIENT_ID, clientSecret: CLIENT_SECRET, sandbox: false, idDepot });

    let r = await status();
    assert.equal(r.error, null, await errorText(r));
    assert.deepEqual(r.data, { statut: 'en_attente', commentaire: null });
    const asked = peer.requests.at(-1);
    assert.equal(asked.path, '/cpro/transverses/v1/consulter/compteRendu');
    assert.deepEqual(asked.json, { numeroFluxDepot: idDepot });
    assert.equal(asked.headers['cpro-account'], ACCOUNT);

    for (const [etat, statut] of [
      ['IN_EN_COURS_TRAITEMENT_CPP', 'en_cours'],
      ['IN_INTEGRE', 'integre'],
      ['IN_EN_ATTENTE_RETRAITEMENT_CPP', 'suspendu'],
    ]) {
      peer.deposits.set(idDepot, { etatCourantFlux: etat });
      r = await status();
      assert.equal(r.data.statut, statut, etat);
    }

    peer.deposits.set(idDepot, { etatCourantFlux: 'IN_REJETE', commentaire: 'SIRET destinataire inconnu' });
    r = await status();
    assert.deepEqual(r.data, { statut: 'rejete', commentaire: 'SIRET destinataire inconnu' });
  });

  it('refuses rejected credentials and unknown deposits in French', async () => {
    let r = await invoke(u, 'chorus-pro-status', { clientId: CLIENT_ID, clientSecret: 'nope', idDepot: 'CPP0000000001' });
    assert.equal(r.error.context.status, 401);
    assert.match(await errorText(r), /^Identifiants PISTE refuses/);
    r = await invoke(u, 'chorus-pro-status', { clientId: CLIENT_ID, clientSecret: CLIENT_SECRET, idDepot: 'CPP9999999999' });
    assert.equal(r.error.context.status, 422);
    assert.equal(await errorText(r), "Chorus Pro n'a pas pu donner l'etat du depot : Flux inconnu");
    r = await invoke(u, 'chorus-pro-status', { clientId: CLIENT_ID, clientSecret: CLIENT_SECRET });
    assert.equal(r.error.context.status, 400);
  });

  it('never lets the secret or the token into the server output', async () => {
    const tokens = peer.requests.map((q) => q.headers.authorization?.slice(7)).filter(Boolean);
    assert.ok(tokens.length > 0);
    for (const s of [srv, srvDown, srvStrict]) {
      assert.ok(!s.output.includes(CLIENT_SECRET));
      assert.ok(!s.output.includes(ACCOUNT));
      for (const t of tokens) assert.ok(!s.output.includes(t));
    }
  });
});
