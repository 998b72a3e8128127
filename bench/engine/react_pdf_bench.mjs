// The benchmark invoice laid out by @react-pdf/renderer, timed in this process.
//   node react_pdf_bench.mjs REQUEST.json WARMUPS RUNS [OUT.pdf]
import fs from 'node:fs';
import React from 'react';
import { Document, Page, StyleSheet, Text, View, renderToBuffer } from '@react-pdf/renderer';
import { euro, texts, timeIt } from './invoice.mjs';

const h = React.createElement;
const C = { text: '#1e293b', muted: '#64748b', light: '#f1f5f9', rule: '#e2e8f0', head: '#1e293b', band: '#e0e7ff', main: '#2563eb' };
const COLS = [[7, 'left'], [0.7, 'center'], [0.75, 'center'], [1.15, 'right'], [0.75, 'right'], [0.75, 'center'], [1.2, 'right']];
const s = StyleSheet.create({
  page: { paddingTop: 40, paddingHorizontal: 40, paddingBottom: 54, fontFamily: 'Helvetica', fontSize: 9, color: C.text },
  footer: { position: 'absolute', bottom: 24, left: 40, right: 40, flexDirection: 'row', justifyContent: 'space-between', borderTopWidth: 1, borderTopColor: C.rule, paddingTop: 6, fontSize: 7, color: C.muted },
  header: { flexDirection: 'row', marginBottom: 28 },
  logo: { width: 64, height: 64, borderRadius: 8, backgroundColor: C.main, marginRight: 64 },
  small: { fontSize: 8, color: C.muted, lineHeight: 1.5 },
  band: { backgroundColor: C.main, borderRadius: 8, paddingVertical: 12, paddingHorizontal: 16, marginBottom: 20, flexDirection: 'row', justifyContent: 'space-between', alignItems: 'center' },
  infoRow: { flexDirection: 'row', marginBottom: 20 },
  box: { flex: 1, backgroundColor: C.light, borderRadius: 6, paddingVertical: 10, paddingHorizontal: 12 },
  boxTitle: { fontSize: 7, color: C.muted, fontFamily: 'Helvetica-Bold', letterSpacing: 0.5, marginBottom: 6 },
  th: { flexDirection: 'row', backgroundColor: C.head, borderTopLeftRadius: 4, borderTopRightRadius: 4, paddingVertical: 6, paddingHorizontal: 8 },
  tr: { flexDirection: 'row', paddingVertical: 5, paddingHorizontal: 8, borderBottomWidth: 1, borderBottomColor: C.rule, minHeight: 22 },
  section: { paddingVertical: 7, paddingHorizontal: 8, backgroundColor: C.main + '20', borderBottomWidth: 1, borderBottomColor: C.rule },
  totals: { width: 200, alignSelf: 'flex-end', marginTop: 8, marginBottom: 16 },
  totalLine: { flexDirection: 'row', justifyContent: 'space-between', paddingVertical: 3, borderBottomWidth: 1, borderBottomColor: C.rule },
  mentions: { backgroundColor: C.light, borderRadius: 6, paddingVertical: 8, paddingHorizontal: 10, marginBottom: 12, fontSize: 7.5, color: C.muted, lineHeight: 1.6 },
});

function invoice(req) {
  const d = req.document, p = req.profil, t = texts(req);
  const cell = (text, k, style = {}) => h(Text, { key: k, style: { flex: COLS[k][0], textAlign: COLS[k][1], fontSize: 8, ...(k === 0 ? { paddingRight: 6, fontSize: 8.5, lineHeight: 1.4 } : {}), ...style } }, text);
  const rows = d.lignes.map((l, i) => l.type === 'section'
    ? h(View, { key: l.id, style: s.section, wrap: false }, h(Text, { style: { fontFamily: 'Helvetica-Bold', color: C.main } }, l.description))
    : h(View, { key: l.id, style: [s.tr, i % 2 ? { backgroundColor: C.light } : {}], wrap: false },
      cell(l.description, 0), cell(String(l.quantite), 1), cell(l.unite, 2, { color: C.muted }), cell(euro(l.prix_unitaire_ht), 3),
      cell('-', 4, { color: C.muted }), cell(`${l.taux_tva}%`, 5, { color: C.muted }), cell(euro(l.total_ht), 6, { fontFamily: 'Helvetica-Bold' })));
  const line = (label, value) => h(View, { style: s.totalLine }, h(Text, { style: { fontSize: 8.5, color: C.muted } }, label), h(Text, { style: { fontSize: 8.5 } }, value));
  return h(Document, { title: `Facture ${d.numero}`, author: p.nom },
    h(Page, { size: 'A4', style: s.page },
      h(View, { style: s.footer, fixed: true },
        h(Text, null, `Facture ${d.numero}`),
        h(Text, { render: ({ pageNumber, totalPages }) => `Page ${pageNumber} / ${totalPages}` })),
      h(View, { style: s.header },
        h(View, { style: s.logo }),
        h(View, { style: { flex: 1 } }, h(Text, { style: { fontSize: 14, fontFamily: 'Helvetica-Bold', marginBottom: 3 } }, p.nom), h(Text, { style: s.small }, t.identity.join('\n'))),
        h(View, { style: { flex: 1, marginLeft: 20 } }, h(Text, { style: s.small }, t.legal.join('\n')))),
      h(View, { style: s.band },
        h(View, null, h(Text, { style: { fontSize: 18, fontFamily: 'Helvetica-Bold', color: 'white' } }, 'FACTURE'), h(Text, { style: { fontSize: 11, color: C.band } }, d.numero)),
        h(Text, { style: { fontSize: 8, color: C.band, textAlign: 'right', lineHeight: 1.6 } }, t.dates.join('\n'))),
      h(View, { style: s.infoRow },
        h(View, { style: [s.box, { marginRight: 16 }] }, h(Text, { style: s.boxTitle }, 'FACTURÉ À'), h(Text, { style: { fontFamily: 'Helvetica-Bold' } }, d.client.entreprise), h(Text, { style: { fontSize: 8.5, lineHeight: 1.6 } }, t.client.join('\n'))),
        h(View, { style: s.box }, h(Text, { style: s.boxTitle }, 'OBJET'), h(Text, { style: { fontFamily: 'Helvetica-Bold' } }, d.titre), h(Text, { style: { fontSize: 8.5, lineHeight: 1.6 } }, t.objet.join('\n')))),
      h(View, { style: s.th }, ['Designation', 'Qte', 'Unite', 'PU HT', 'Rem.', 'TVA', 'Total'].map((x, k) => cell(x, k, { fontFamily: 'Helvetica-Bold', fontSize: 7.5, color: 'white', lineHeight: 1 }))),
      ...rows,
      h(View, { style: s.totals },
        line('Sous-total HT hors options', euro(d.sous_total_ht)),
        line('TVA', euro(d.total_tva)),
        h(View, { style: { flexDirection: 'row', justifyContent: 'space-between', backgroundColor: C.main, borderRadius: 4, paddingVertical: 6, paddingHorizontal: 8, marginTop: 4 } },
          h(Text, { style: { fontFamily: 'Helvetica-Bold', fontSize: 10, color: 'white' } }, 'TOTAL TTC'), h(Text, { style: { fontFamily: 'Helvetica-Bold', fontSize: 10, color: 'white' } }, euro(d.total_ttc))),
        line('Net a payer', euro(d.total_ttc - d.acomptes[0].montant_ttc))),
      h(View, { style: s.mentions },
        h(Text, { style: { fontFamily: 'Helvetica-Bold', fontSize: 9, color: C.text, marginBottom: 6 } }, 'Suivi des acomptes'),
        ...d.acomptes.map((a) => h(View, { key: a.id, style: { flexDirection: 'row', justifyContent: 'space-between', paddingVertical: 3 } },
          h(Text, { style: { fontSize: 8.5 } }, `${a.label} (${a.pourcentage}%) - ${a.statut === 'recu' ? 'Reçu' : 'En attente'}`),
          h(Text, { style: { fontSize: 8.5, color: C.text } }, `${euro(a.montant_ttc)} TTC`)))),
      h(View, { style: s.mentions }, h(Text, null, t.mentions.join('\n')))));
}

const [file, warmups, runs, out] = process.argv.slice(2);
const req = JSON.parse(fs.readFileSync(file, 'utf8'));
const render = () => renderToBuffer(invoice(req));
const result = await timeIt(render, Number(warmups), Number(runs));
if (out) fs.writeFileSync(out, await render());
console.log(JSON.stringify({ renderer: '@react-pdf/renderer', ...result }));
