// The benchmark invoice laid out by pdfmake, timed in this process.
//   node pdfmake_bench.mjs REQUEST.json WARMUPS RUNS [OUT.pdf]
import fs from 'node:fs';
import { createRequire } from 'node:module';
import { date, euro, texts, timeIt } from './invoice.mjs';

const require = createRequire(import.meta.url);
const pdfmake = require('pdfmake');
pdfmake.setFonts({
  Helvetica: { normal: 'Helvetica', bold: 'Helvetica-Bold', italics: 'Helvetica-Oblique', bolditalics: 'Helvetica-BoldOblique' },
});
pdfmake.setUrlAccessPolicy(() => false);
pdfmake.setLocalAccessPolicy((path) => /^Helvetica(-Bold|-Oblique|-BoldOblique)?$/.test(path));

const C = { text: '#1e293b', muted: '#64748b', light: '#f1f5f9', rule: '#e2e8f0', head: '#1e293b', band: '#e0e7ff', main: '#2563eb' };
const WEIGHTS = [7, 0.7, 0.75, 1.15, 0.75, 0.75, 1.2];
const ALIGN = ['left', 'center', 'center', 'right', 'right', 'center', 'right'];

function definition(req) {
  const d = req.document, p = req.profil, t = texts(req);
  const sum = WEIGHTS.reduce((a, b) => a + b, 0);
  const widths = WEIGHTS.map((w) => (499.28 * w) / sum - 2 * 8 / WEIGHTS.length);
  const rows = [['Designation', 'Qte', 'Unite', 'PU HT', 'Rem.', 'TVA', 'Total'].map((h, i) => ({
    text: h, bold: true, fontSize: 7.5, color: 'white', fillColor: C.head, alignment: ALIGN[i],
  }))];
  d.lignes.forEach((l, i) => {
    if (l.type === 'section') {
      rows.push([{ text: l.description, bold: true, fontSize: 9, color: C.main, colSpan: 7, fillColor: '#dce6fb', margin: [0, 2, 0, 2] }, '', '', '', '', '', '']);
      return;
    }
    const fill = i % 2 ? C.light : null;
    const cell = (text, k, extra = {}) => ({ text, fontSize: 8, alignment: ALIGN[k], fillColor: fill, ...extra });
    rows.push([
      cell(l.description, 0, { fontSize: 8.5, lineHeight: 1.4 }), cell(String(l.quantite), 1), cell(l.unite, 2, { color: C.muted }),
      cell(euro(l.prix_unitaire_ht), 3), cell('-', 4, { color: C.muted }), cell(`${l.taux_tva}%`, 5, { color: C.muted }),
      cell(euro(l.total_ht), 6, { bold: true }),
    ]);
  });
  const small = (lines) => ({ text: lines.join('\n'), fontSize: 8, color: C.muted, lineHeight: 1.5 });
  const box = (title, body) => ({
    table: { widths: ['*'], body: [[{ stack: [{ text: title.toUpperCase(), bold: true, fontSize: 7, color: C.muted, characterSpacing: 0.5, margin: [0, 0, 0, 6] }, ...body], fillColor: C.light, margin: [6, 4, 6, 4] }]] },
    layout: 'noBorders',
  });
  const totalRow = (label, value) => [{ text: label, fontSize: 8.5, color: C.muted }, { text: value, fontSize: 8.5, alignment: 'right' }];
  return {
    pageSize: 'A4',
    pageMargins: [40, 40, 40, 54],
    defaultStyle: { font: 'Helvetica', fontSize: 9, color: C.text },
    info: { title: `Facture ${d.numero}`, author: p.nom },
    footer: (page, pages) => ({
      margin: [40, 12, 40, 0],
      columns: [{ text: `Facture ${d.numero}`, fontSize: 7, color: C.muted }, { text: `Page ${page} / ${pages}`, fontSize: 7, color: C.muted, alignment: 'right' }],
    }),
    content: [
      {
        columns: [
          { width: 112, canvas: [{ type: 'rect', x: 0, y: 0, w: 64, h: 64, r: 8, color: C.main }] },
          { width: '*', stack: [{ text: p.nom, bold: true, fontSize: 14, margin: [0, 0, 0, 3] }, small(t.identity)] },
          { width: '*', stack: [small(t.legal)] },
        ],
        columnGap: 16, margin: [0, 0, 0, 28],
      },
      {
        table: { widths: ['*'], body: [[{
          fillColor: C.main, margin: [16, 12, 16, 12],
          columns: [
            { stack: [{ text: 'FACTURE', bold: true, fontSize: 18, color: 'white' }, { text: d.numero, fontSize: 11, color: C.band }] },
            { text: t.dates.join('\n'), fontSize: 8, color: C.band, alignment: 'right', lineHeight: 1.6 },
          ],
        }]] },
        layout: 'noBorders', margin: [0, 0, 0, 20],
      },
      {
        columns: [
          box('Facturé à', [{ text: d.client.entreprise, bold: true }, { text: t.client.join('\n'), fontSize: 8.5, lineHeight: 1.6 }]),
          box('Objet', [{ text: d.titre, bold: true }, { text: t.objet.join('\n'), fontSize: 8.5, lineHeight: 1.6 }]),
        ],
        columnGap: 16, margin: [0, 0, 0, 20],
      },
      { table: { headerRows: 0, widths, body: rows, dontBreakRows: true }, layout: { hLineColor: C.rule, vLineWidth: () => 0, paddingLeft: () => 4, paddingRight: () => 4, paddingTop: () => 5, paddingBottom: () => 5 } },
      {
        columns: [{ width: '*', text: '' }, {
          width: 200,
          table: { widths: ['*', 'auto'], body: [
            totalRow('Sous-total HT hors options', euro(d.sous_total_ht)),
            totalRow('TVA', euro(d.total_tva)),
            [{ text: 'TOTAL TTC', bold: true, fontSize: 10, color: 'white', fillColor: C.main }, { text: euro(d.total_ttc), bold: true, fontSize: 10, color: 'white', fillColor: C.main, alignment: 'right' }],
            totalRow('Net a payer', euro(d.total_ttc - d.acomptes[0].montant_ttc)),
          ] },
          layout: 'lightHorizontalLines',
        }],
        margin: [0, 8, 0, 16],
      },
      box('Suivi des acomptes', d.acomptes.map((a) => ({ columns: [
        { text: `${a.label} (${a.pourcentage}%) - ${a.statut === 'recu' ? 'Reçu' : 'En attente'}`, fontSize: 8.5, color: C.muted },
        { text: `${euro(a.montant_ttc)} TTC`, fontSize: 8.5, alignment: 'right' },
      ] }))),
      { margin: [0, 12, 0, 0], table: { widths: ['*'], body: [[{ text: t.mentions.join('\n'), fontSize: 7.5, color: C.muted, lineHeight: 1.6, fillColor: C.light, margin: [10, 8, 10, 8] }]] }, layout: 'noBorders' },
    ],
  };
}

const [file, warmups, runs, out] = process.argv.slice(2);
const req = JSON.parse(fs.readFileSync(file, 'utf8'));
const render = () => pdfmake.createPdf(definition(req)).getBuffer();
const result = await timeIt(render, Number(warmups), Number(runs));
if (out) fs.writeFileSync(out, await render());
console.log(JSON.stringify({ renderer: 'pdfmake', ...result }));
