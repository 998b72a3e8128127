// The profitability report function: signed-in callers get the engine's PDF
// under the scenario's file name; others and malformed requests are refused.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { startServer } from './server.js';

let srv;
before(async () => {
  srv = await startServer();
});
after(async () => {
  await srv?.stop();
});

const report = () => ({
  scenario: {
    id: 'V1StGXR8_Z5jdHi6B-myT',
    name: 'Terrasse Lefèvre',
    metier: 'Maconnerie',
    prestation: 'Dalle beton 30 m2',
    mode: 'prix_impose',
    priceHT: 6200,
    targetMarginPct: 30,
    overheadPct: 14,
    riskPct: 7,
    discountPct: 0,
    depositPct: 30,
    retentionPct: 5,
    notes: 'Acces camion toupie a confirmer.',
    lines: [
      { id: 'a', category: 'main_oeuvre', label: 'Equipe coffrage', quantity: 3, unit: 'j', unitCostHT: 380, wastePct: 0 },
      { id: 'b', category: 'materiaux', label: 'Beton C25/30', quantity: 4.5, unit: 'm3', unitCostHT: 135, wastePct: 5 },
    ],
  },
  resultat: {
    netRevenueHT: 6200,
    totalCostHT: 2196.24,
    marginHT: 4003.76,
    marginPct: 64.577,
    breakEvenPriceHT: 2196.24,
    targetPriceHT: 3137.49,
    cashToFinanceHT: 336.24,
    sensitivity: [{ label: 'Base', marginHT: 4003.76, marginPct: 64.577 }],
    alerts: ['Retenue prevue : ne pas confondre rentabilite et tresorerie disponible.'],
  },
  genere_le: '2026-05-04',
});

test('a signed-in caller gets the report as a PDF named after the scenario', async () => {
  const u = await srv.newUser('rentabilite');
  const { data, error, response } = await u.client.functions.invoke('rentabilite-pdf', { body: report() });
  assert.equal(error, null);
  assert.equal(response.headers.get('content-type'), 'application/pdf');
  assert.equal(response.headers.get('content-disposition'), 'attachment; filename="terrasse-lef-vre-rapport.pdf"');
  const bytes = Buffer.from(await data.arrayBuffer());
  assert.equal(bytes.subarray(0, 5).toString(), '%PDF-');
  const file = path.join(os.tmpdir(), `rentabilite-api-${process.pid}.pdf`);
  fs.writeFileSync(file, bytes);
  const text = execFileSync('pdftotext', ['-layout', file, '-'], { encoding: 'utf8' }).replace(/\s+/g, ' ');
  fs.rmSync(file);
  for (const part of ['Terrasse Lefèvre - Maconnerie - Dalle beton 30 m2', 'Genere le 04/05/2026', '4 003,76 €', '64,6 %', 'Beton C25/30', '4,5', '637,88 €', '- Retenue prevue', 'Acces camion toupie a confirmer.'])
    assert.ok(text.includes(part), `"${part}" missing:\n${text}`);
});

test('anonymous callers and malformed requests are refused with a reason', async () => {
  const anonymous = await srv.fetch('/functions/v1/rentabilite-pdf', { method: 'POST', body: JSON.stringify(report()), headers: { 'content-type': 'application/json' } });
  assert.equal(anonymous.status, 401);
  const u = await srv.newUser('rentabilite');
  const token = u.session.access_token;
  for (const [body, status, reason] of [
    ['pas du json', 400, 'un objet JSON est attendu'],
    [JSON.stringify({ resultat: {} }), 400, '"scenario" est requis'],
    [JSON.stringify({ scenario: { name: 'x' } }), 400, '"resultat" est requis'],
  ]) {
    const res = await srv.fetch('/functions/v1/rentabilite-pdf', { method: 'POST', token, body, headers: { 'content-type': 'application/json' } });
    assert.equal(res.status, status, body);
    assert.match((await res.json()).error, new RegExp(reason.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')));
  }
});
