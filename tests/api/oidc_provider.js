// A small OpenID provider on loopback, for sign-in round trips: discovery,
// keys, an authorize endpoint that signs the chosen person in at once, and a
// token endpoint that checks the client secret and the PKCE verifier and
// answers an RS256 ID token.
import crypto from 'node:crypto';
import http from 'node:http';

const b64url = (buf) => Buffer.from(buf).toString('base64url');

function readBody(req) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => resolve(Buffer.concat(chunks).toString()));
    req.on('error', reject);
  });
}

function send(res, status, body, headers = {}) {
  res.writeHead(status, { 'Content-Type': 'application/json', 'Cache-Control': 'no-store', ...headers });
  res.end(typeof body === 'string' ? body : JSON.stringify(body));
}

export async function startProvider({ clientId, clientSecret }) {
  const { privateKey, publicKey } = crypto.generateKeyPairSync('rsa', { modulusLength: 2048 });
  const kid = `k-${crypto.randomBytes(4).toString('hex')}`;
  const jwk = { ...publicKey.export({ format: 'jwk' }), kid, use: 'sig', alg: 'RS256' };
  const codes = new Map();
  let issuer = '';

  const provider = {
    // Who signs in next, and what the ID token then says beyond the usual claims.
    user: { sub: 'sub-1', email: 'person@example.com', email_verified: true, name: 'Une Personne' },
    claimOverrides: {},
    // What the server sent, for the tests to check.
    authorizeRequests: [],
    tokenRequests: [],
    get issuer() {
      return issuer;
    },
  };

  function idToken(entry) {
    const now = Math.floor(Date.now() / 1000);
    const claims = {
      iss: issuer,
      aud: clientId,
      iat: now,
      exp: now + 600,
      nonce: entry.nonce,
      ...entry.user,
      ...entry.claimOverrides,
    };
    const input = `${b64url(JSON.stringify({ alg: 'RS256', typ: 'JWT', kid }))}.${b64url(JSON.stringify(claims))}`;
    return `${input}.${b64url(crypto.sign('sha256', Buffer.from(input), privateKey))}`;
  }

  async function handle(req, res) {
    const url = new URL(req.url, issuer);
    if (req.method === 'GET' && url.pathname === '/.well-known/openid-configuration') {
      return send(res, 200, {
        issuer,
        authorization_endpoint: `${issuer}/authorize`,
        token_endpoint: `${issuer}/token`,
        jwks_uri: `${issuer}/jwks`,
        response_types_supported: ['code'],
        subject_types_supported: ['public'],
        id_token_signing_alg_values_supported: ['RS256'],
        token_endpoint_auth_methods_supported: ['client_secret_post', 'client_secret_basic'],
        code_challenge_methods_supported: ['S256'],
        scopes_supported: ['openid', 'email', 'profile'],
      });
    }
    if (req.method === 'GET' && url.pathname === '/jwks') return send(res, 200, { keys: [jwk] });
    if (req.method === 'GET' && url.pathname === '/authorize') {
      const p = Object.fromEntries(url.searchParams);
      provider.authorizeRequests.push(p);
      const problems = [];
      if (p.response_type !== 'code') problems.push('response_type');
      if (p.client_id !== clientId) problems.push('client_id');
      if (!(p.scope ?? '').split(' ').includes('openid')) problems.push('scope');
      if (p.code_challenge_method !== 'S256' || !/^[A-Za-z0-9_-]{43}$/.test(p.code_challenge ?? '')) problems.push('pkce');
      if (!p.redirect_uri || !p.state || !p.nonce) problems.push('redirect_uri, state or nonce');
      if (problems.length) return send(res, 400, { error: 'invalid_request', error_description: problems.join(', ') });
      const code = b64url(crypto.randomBytes(24));
      codes.set(code, {
        nonce: p.nonce,
        challenge: p.code_challenge,
        redirectUri: p.redirect_uri,
        user: { ...provider.user },
        claimOverrides: { ...provider.claimOverrides },
      });
      const back = new URL(p.redirect_uri);
      back.searchParams.set('code', code);
      back.searchParams.set('state', p.state);
      res.writeHead(302, { Location: back.toString() });
      return res.end();
    }
    if (req.method === 'POST' && url.pathname === '/token') {
      const form = Object.fromEntries(new URLSearchParams(await readBody(req)));
      let id = form.client_id;
      let secret = form.client_secret;
      const basic = /^Basic (.+)$/i.exec(req.headers.authorization ?? '');
      if (basic) {
        const [u, s] = Buffer.from(basic[1], 'base64').toString().split(':');
        [id, secret] = [decodeURIComponent(u), decodeURIComponent(s ?? '')];
      }
      provider.tokenRequests.push({ ...form, client_secret: secret === undefined ? undefined : '(given)' });
      if (id !== clientId || secret !== clientSecret) return send(res, 401, { error: 'invalid_client' });
      const entry = codes.get(form.code);
      codes.delete(form.code);
      if (form.grant_type !== 'authorization_code' || !entry) return send(res, 400, { error: 'invalid_grant' });
      if (form.redirect_uri !== entry.redirectUri) return send(res, 400, { error: 'invalid_grant' });
      const challenge = crypto.createHash('sha256').update(form.code_verifier ?? '').digest('base64url');
      if (challenge !== entry.challenge) return send(res, 400, { error: 'invalid_grant', error_description: 'PKCE' });
      return send(res, 200, {
        access_token: `provider-at-${b64url(crypto.randomBytes(12))}`,
        token_type: 'Bearer',
        expires_in: 3600,
        scope: 'openid email profile',
        id_token: idToken(entry),
      });
    }
    return send(res, 404, { error: 'not_found' });
  }

  const server = http.createServer((req, res) => {
    handle(req, res).catch((e) => send(res, 500, { error: 'server_error', error_description: String(e) }));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  issuer = `http://127.0.0.1:${server.address().port}`;
  provider.stop = () =>
    new Promise((resolve) => {
      server.closeAllConnections?.();
      server.close(() => resolve());
    });
  return provider;
}
