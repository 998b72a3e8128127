import { describe, expect, it } from 'vitest';
import type { Client, Devis } from '../../core';
import { devisCsv, devisExportRows } from './csv';

const clients = new Map<string, Client>([
  ['c1', { id: 'c1', nom: 'Martin', prenom: null, entreprise: null } as Client],
  ['c2', { id: 'c2', nom: 'Durand', prenom: 'Léa', entreprise: 'Toits "Durand"' } as Client],
]);
const d = (id: string, over: Partial<Devis>) =>
  ({ id, numero: `D26${id}`, client_id: 'c1', titre: 'Toiture', sous_total_ht: 1000, total_ttc: 1200, statut: 'cree', date_emission: '2026-03-01', date_validite: '2026-03-31', ...over }) as Devis;
const store: [Devis, Devis, Devis] = [d('1', {}), d('2', { client_id: 'c2', titre: 'Zinc; gouttières', sous_total_ht: 10.5, total_ttc: 12.6, statut: 'accepte' }), d('3', {})];

describe('CSV export of quotes', () => {
  it('starts with a byte-order mark, quotes every cell and separates by ";" and line feeds', () => {
    const text = devisCsv([store[1], store[0]], clients);
    expect(text.charCodeAt(0)).toBe(0xfeff);
    expect(text.slice(1).split('\n')).toEqual([
      '"Numero";"Date emission";"Date validite";"Client";"Objet";"HT";"TTC";"Statut"',
      '"D262";"2026-03-01";"2026-03-31";"Toits ""Durand""";"Zinc; gouttières";"10.50";"12.60";"Accepté"',
      '"D261";"2026-03-01";"2026-03-31";"Martin";"Toiture";"1000.00";"1200.00";"Créé"',
    ]);
  });

  it('exports the ticked rows in store order, else the listed rows in their order', () => {
    const listed = [store[2], store[0]];
    const ticked = devisExportRows(store, new Set(['3', '1']), listed);
    expect(ticked.fileName).toBe('devis_selection_export.csv');
    expect(ticked.rows.map((r) => r.id)).toEqual(['1', '3']);
    const all = devisExportRows(store, new Set(), listed);
    expect(all.fileName).toBe('devis_export.csv');
    expect(all.rows.map((r) => r.id)).toEqual(['3', '1']);
  });
});
