// A small PISTE gateway and Chorus Pro on loopback: the OAuth token endpoint
// and the two Chorus Pro calls, under /prod and /sandbox, keeping every
// request it received.
import crypto from 'node:crypto';
import http from 'node:http';

export async function chorusPeer({ clientId, clientSecret }) {
  const requests = [];
  const tokens = new Set();
  const deposits = new Map(); // numeroFluxDepot -> report fields
  let seq = 0;

  const reply = (res, status, body) => {
    res.writeHead(status, { 'Content-Type': 'application/json' });
    res.end(JSON.stringify(body));
  };

  const server = http.createServer((req, res) => {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => {
      const body = Buffer.concat(chunks).toString();
      const m = /^\/(prod|sandbox)(\/.*)$/.exec(req.url);
      const record = { env: m?.[1], path: m?.[2] ?? req.url, method: req.method, headers: req.headers, body };
      requests.push(record);
      if (!m || req.method !== 'POST') return reply(res, 404, { error: 'not_found' });
      const route = m[2];

      if (route === '/api/oauth/token') {
        const form = new URLSearchParams(body);
        record.form = Object.fromEntries(form);
        if (form.get('grant_type') !== 'client_credentials') return reply(res, 400, { error: 'unsupported_grant_type' });
        if (form.get('client_id') !== clientId || form.get('client_secret') !== clientSecret) {
          // Echoes what it got, as some gateways do: none of it may reach the user.
          return reply(res, 401, { error: 'invalid_client', error_description: `unknown client ${form.get('client_id')} / ${form.get('client_secret')}` });
        }
        const token = crypto.randomBytes(16).toString('hex');
        tokens.add(token);
        return reply(res, 200, { access_token: token, token_type: 'Bearer', expires_in: 3600, scope: form.get('scope') });
      }

      const bearer = /^Bearer (.+)$/.exec(req.headers.authorization ?? '')?.[1];
      if (!bearer || !tokens.has(bearer)) return reply(res, 401, { httpCode: '401', httpMessage: 'Unauthorized' });
      let json;
      try {
        json = JSON.parse(body);
      } catch {
        return reply(res, 400, { codeRetour: 1, libelle: 'JSON invalide' });
      }
      record.json = json;

      if (route === '/cpro/factures/v1/deposer/flux') {
        const xml = Buffer.from(json.fichierFlux ?? '', 'base64').toString('utf8');
        if (!xml.includes('CrossIndustryInvoice')) return reply(res, 200, { codeRetour: 20001, libelle: 'Le flux ne respecte pas la syntaxe annoncee' });
        const numeroFluxDepot = `CPP${String(++seq).padStart(10, '0')}`;
        deposits.set(numeroFluxDepot, { etatCourantFlux: 'IN_RECU' });
        return reply(res, 200, { codeRetour: 0, libelle: 'GCU_MSG_01_000', numeroFluxDepot, dateDepot: '2026-03-14', syntaxeFlux: json.syntaxeFlux });
      }

      if (route === '/cpro/transverses/v1/consulter/compteRendu') {
        const state = deposits.get(json.numeroFluxDepot);
        if (!state) return reply(res, 200, { codeRetour: 20002, libelle: 'Flux inconnu' });
        return reply(res, 200, { codeRetour: 0, libelle: 'GCU_MSG_01_000', numeroFluxDepot: json.numeroFluxDepot, ...state });
      }
      return reply(res, 404, { error: 'not_found' });
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const base = `http://127.0.0.1:${server.address().port}`;
  return {
    server,
    requests,
    deposits,
    env: {
      TOLVANE_PISTE_URL: `${base}/prod`,
      TOLVANE_PISTE_TOKEN_URL: `${base}/prod/api/oauth/token`,
      TOLVANE_PISTE_SANDBOX_URL: `${base}/sandbox`,
      TOLVANE_PISTE_SANDBOX_TOKEN_URL: `${base}/sandbox/api/oauth/token`,
    },
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}
