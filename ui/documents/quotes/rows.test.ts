import { describe, expect, it } from 'vitest';
import type { Client, Devis } from '../../core';
import { ledger, Q1, Q2 } from '../../core/testing/cancelledLedger';
import { invoicingOf, lookupsOf } from './derived';
import { devisListRows, devisRowData, listedDevisRows, sortDevisRows } from './rows';

describe('rows of the quotes table', () => {
  const other = { ...Q1, id: 'q-none', numero: 'D-2026-099', titre: 'Sans facture', client_id: 'c2' } as Devis;
  const quotes = [Q1, Q2, other];
  const clients = [{ id: 'c1', nom: 'Durand', entreprise: 'Toits Martin' }, { id: 'c2', nom: 'Roux', entreprise: null }] as unknown as Client[];
  const rows = devisListRows(quotes, lookupsOf(clients, []), ledger, null, 20);

  it('the invoicing of each row, from the invoices grouped once, is the one of the quote read alone', () => {
    for (const row of rows) {
      expect(row.invoicing).toEqual(invoicingOf(row.devis, ledger));
      // Margin and score, worked out when a row is drawn, are those of the quote read alone.
      const alone = devisRowData(row.devis, lookupsOf(clients, []), ledger, null, 20);
      expect([row.marge, row.score]).toEqual([alone.marge, alone.score]);
    }
    expect(rows.find((r) => r.id === 'q-none')!.invoicing.invoices).toEqual([]);
  });

  it('search and status filter over the sorted rows, keeping the row objects', () => {
    const sorted = sortDevisRows(rows, { key: 'numero', direction: 'desc' });
    expect(listedDevisRows(sorted, 'tous', 'roux').map((r) => r.id)).toEqual(['q-none']);
    expect(listedDevisRows(sorted, 'tous', 'SANS FACTURE')[0]).toBe(rows.find((r) => r.id === 'q-none'));
    expect(listedDevisRows(sorted, 'refuse', '')).toEqual([]);
    expect(listedDevisRows(sorted, 'tous', '')).toBe(sorted);
  });
});
