// The yearly export of an account with 5,000 invoices of 10 lines at two VAT
// rates (one in ten cancelled by a credit note) and 500 clients: the
// accounting journal and the FEC, from the store's records to the files'
// text. The modules are the interface's, bundled by its own Vite. Prints the median of
// a few runs against a floor: writing the same invoices as JSON.
import fs from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { median, ROOT } from '../lib/harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const RUNS = Number(process.env.BENCH_RUNS || 7);
const INVOICES = 5000;
const CLIENTS = 500;
const GOAL_MS = 1000;

async function bundle() {
  const { build } = await import(pathToFileURL(createRequire(path.join(ROOT, 'ui', 'package.json')).resolve('vite')).href);
  const out = await fs.mkdtemp(path.join(os.tmpdir(), 'tolvane-bench-exports-'));
  await build({
    configFile: false,
    logLevel: 'silent',
    build: { outDir: out, emptyOutDir: true, minify: false, lib: { entry: path.join(here, 'entry.ts'), formats: ['es'], fileName: () => 'exports.mjs' } },
  });
  const mod = await import(pathToFileURL(path.join(out, 'exports.mjs')).href);
  await fs.rm(out, { recursive: true, force: true });
  return mod;
}

function account(m) {
  const clients = Array.from({ length: CLIENTS }, (_, i) => ({
    id: `${String(i).padStart(8, '0')}-0000-4000-8000-000000000000`,
    nom: `Client ${i}`,
    prenom: 'Jean',
    entreprise: i % 2 ? `Entreprise ${i}` : null,
    siret: i % 2 ? '73282932000074' : null,
  }));
  const factures = [];
  for (let i = 0; i < INVOICES; i++) {
    const lignes = Array.from({ length: 10 }, (_, k) => {
      const l = { id: `l${k}`, type: 'ligne', description: `Poste ${k}`, quantite: 1 + (k % 4), unite: 'u', prix_unitaire_ht: 12.34 * (k + 1) + i / 100, taux_tva: k % 3 ? 20 : 10 };
      return { ...l, ...m.computeLineTotals(l) };
    });
    const month = String(1 + (i % 12)).padStart(2, '0');
    const day = String(1 + (i % 28)).padStart(2, '0');
    const f = {
      id: `f${i}`,
      numero: `F2025-${String(i + 1).padStart(5, '0')}`,
      client_id: clients[i % CLIENTS].id,
      titre: `Travaux ${i}`,
      lignes,
      ...m.computeDocumentTotals(lignes),
      statut: i % 10 === 0 ? 'annulee' : 'payee',
      date_emission: `2025-${month}-${day}`,
      date_echeance: `2025-${month}-28`,
      date_paiement: null,
      avoir_de: null,
    };
    factures.push(f);
    if (i % 10 === 0) {
      const neg = (v) => -v;
      factures.push({
        ...f,
        id: `a${i}`,
        numero: `AV2025-${String(i + 1).padStart(5, '0')}`,
        lignes: lignes.map((l) => ({ ...l, id: `${l.id}-avoir`, prix_unitaire_ht: neg(l.prix_unitaire_ht), total_ht: neg(l.total_ht), total_ttc: neg(l.total_ttc) })),
        sous_total_ht: neg(f.sous_total_ht),
        total_tva: neg(f.total_tva),
        total_ttc: neg(f.total_ttc),
        statut: 'emise',
        avoir_de: f.id,
      });
    }
  }
  return { clients, factures };
}

function time(fn) {
  const t0 = performance.now();
  const out = fn();
  return [performance.now() - t0, out];
}

const m = await bundle();
const { clients, factures } = account(m);
const accounts = m.fecAccounts(null);
const exportYear = () => {
  const journal = m.journalCsv(factures, factures, clients);
  const fec = m.fecFileText(m.fecRows(m.fecInvoices(factures, '2025'), clients, accounts));
  return { journal, fec };
};

exportYear(); // warm-up
const ours = [];
const floor = [];
let last;
for (let r = 0; r < RUNS; r++) {
  const [ms, out] = time(exportYear);
  ours.push(ms);
  last = out;
  floor.push(time(() => JSON.stringify(factures))[0]);
}
const entries = last.fec.split('\r\n').length - 2;
const med = median(ours);
console.log(`exports: ${factures.length} invoices and credit notes (${INVOICES} invoices), ${CLIENTS} clients; median of ${RUNS} runs`);
console.log(`  journal + FEC                      ${med.toFixed(1)} ms   (goal < ${GOAL_MS} ms: ${med < GOAL_MS ? 'met' : 'MISSED'})`);
console.log(`  JSON of the same invoices (floor)  ${median(floor).toFixed(1)} ms   ratio ${(med / median(floor)).toFixed(1)}x`);
console.log(`  FEC rows ${entries}, journal ${(last.journal.length / 1024).toFixed(0)} KiB, FEC ${(last.fec.length / 1024).toFixed(0)} KiB`);
