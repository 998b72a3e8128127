import { describe, expect, it } from 'vitest';
import { toCents } from '../../core/money';
import { auxiliaryAccounts, fecAccounts, fecAmount, fecFileName, fecFileText, fecInvoices, fecRows, FEC_COLUMNS, rateParts, SIREN_MESSAGE, type FecRow } from './fec';
import { clients, factures, invoice, itsCredit, line, twoRates } from './testRecords';

const accounts = fecAccounts(null);
const year = fecInvoices(factures, '2025');
const rows = fecRows(year, clients, accounts);
const cents = (amount: string) => toCents(Number(amount.replace(',', '.')));
const net = (list: FecRow[]) => list.reduce((s, r) => s + cents(r.Debit) - cents(r.Credit), 0);
const onAccount = (compte: string) => rows.filter((r) => r.CompteNum === compte);

describe('FEC of a year', () => {
  it('takes every invoice and credit note of the year but drafts, by date then number', () => {
    expect(year.map((f) => f.numero)).toEqual(['AV2025-001', 'F2025-001', 'F2025-002', 'AV2025-002', 'F2025-003']);
  });

  it('balances every entry and numbers the entries 1 to n', () => {
    const entries = [...new Set(rows.map((r) => r.EcritureNum))];
    expect(entries).toEqual(['1', '2', '3', '4', '5']);
    for (const e of entries) expect(net(rows.filter((r) => r.EcritureNum === e))).toBe(0);
  });

  it("carries per account exactly the year's TTC, HT and VAT, credit notes deducted", () => {
    const sum = (pick: (f: (typeof year)[number]) => number) => year.reduce((s, f) => s + toCents(pick(f)), 0);
    expect(net(onAccount('411'))).toBe(sum((f) => f.total_ttc));
    expect(-net(onAccount('706'))).toBe(sum((f) => f.sous_total_ht));
    expect(-net(onAccount('44571'))).toBe(sum((f) => f.total_tva));
    // Worked out by hand: -99.99 + 1,200 + 845.50 - 845.50 + 1,234.50 HT, and 20 % VAT on what is left.
    expect(sum((f) => f.sous_total_ht)).toBe(233451);
    expect(sum((f) => f.total_tva)).toBe(44690);
  });

  it('writes one sales line and one VAT line per rate', () => {
    const entry = rows.filter((r) => r.PieceRef === 'F2025-001');
    expect(entry.map((r) => [r.CompteNum, r.Debit, r.Credit, r.EcritureLib])).toEqual([
      ['411', '1420,00', '0,00', 'Facture F2025-001 Maçonnerie "Girard"'],
      ['706', '0,00', '200,00', 'Facture F2025-001 Maçonnerie "Girard" HT 10 %'],
      ['706', '0,00', '1000,00', 'Facture F2025-001 Maçonnerie "Girard" HT 20 %'],
      ['44571', '0,00', '20,00', 'Facture F2025-001 Maçonnerie "Girard" TVA 10 %'],
      ['44571', '0,00', '200,00', 'Facture F2025-001 Maçonnerie "Girard" TVA 20 %'],
    ]);
    expect(entry[0]).toMatchObject({ JournalCode: 'VE', EcritureDate: '20250310', PieceDate: '20250310', ValidDate: '20250310', CompAuxLib: 'Maçonnerie "Girard"' });
  });

  it('reverses a credit note: the customer is credited, sales and VAT debited', () => {
    const entry = rows.filter((r) => r.PieceRef === 'AV2025-001');
    expect(entry.map((r) => [r.CompteNum, r.Debit, r.Credit])).toEqual([
      ['411', '0,00', '119,99'],
      ['706', '99,99', '0,00'],
      ['44571', '20,00', '0,00'],
    ]);
    expect(entry[0]!.EcritureLib).toBe('Avoir AV2025-001 Anne Morel');
  });

  it('nets a cancelled invoice and its credit note to zero on the client', () => {
    const pair = rows.filter((r) => r.PieceRef === 'F2025-002' || r.PieceRef === 'AV2025-002');
    expect(pair).toHaveLength(6);
    for (const compte of ['411', '706', '44571']) expect(net(pair.filter((r) => r.CompteNum === compte))).toBe(0);
  });

  it('keeps one auxiliary account per client, the same on every entry', () => {
    const aux = onAccount('411').map((r) => [r.CompAuxLib, r.CompAuxNum] as const);
    expect(new Map(aux).size).toBe(2);
    for (const [, num] of aux) expect(num).toMatch(/^411[0-9A-Z]+$/);
    expect(onAccount('706').every((r) => r.CompAuxNum === '' && r.CompAuxLib === '')).toBe(true);
  });

  it('posts to the accounts of the settings', () => {
    const own = fecRows([twoRates], clients, fecAccounts({ compte_clients: '4110000', compte_ventes: '7061000', compte_tva_collectee: '445712' }));
    expect([...new Set(own.map((r) => r.CompteNum))]).toEqual(['4110000', '7061000', '445712']);
    expect(own[0]!.CompAuxNum.startsWith('4110000')).toBe(true);
  });

  it('writes the 18 columns, tab-separated, one line per row', () => {
    const text = fecFileText(rows);
    const lines = text.split('\r\n');
    expect(lines[0]).toBe(FEC_COLUMNS.join('\t'));
    expect(lines[0]!.split('\t')).toHaveLength(18);
    expect(lines.at(-1)).toBe('');
    expect(lines.slice(1, -1)).toHaveLength(rows.length);
    for (const l of lines.slice(1, -1)) expect(l.split('\t')).toHaveLength(18);
    expect(lines[1]).toMatch(/^VE\tVentes\t1\t20250101\t411\tClients\t411\w+\tAnne Morel\tAV2025-001\t20250101\tAvoir AV2025-001 Anne Morel\t0,00\t119,99\t\t\t20250101\t\t$/);
  });

  it('keeps tabs and line breaks of the texts out of the fields', () => {
    const odd = invoice('f-x', 'F\t9', '2025-05-05', [line('x', 1, 10, 20)], { client_id: 'c-x' });
    const [first] = fecRows([odd], [{ ...clients[0]!, id: 'c-x', entreprise: 'Deux\nlignes' }], accounts);
    expect(first!.PieceRef).toBe('F 9');
    expect(first!.CompAuxLib).toBe('Deux lignes');
  });
});

describe('amounts of an entry', () => {
  it.each([
    [0, '0,00'],
    [5, '0,05'],
    [123450, '1234,50'],
    [-99, '-0,99'],
  ])('%i cents read %s', (c, text) => expect(fecAmount(c)).toBe(text));

  it('keeps the stored totals when the lines give a cent more or less', () => {
    // Brought in from another program: no lines, a VAT the summary rate does not give back exactly.
    const imported = invoice('f-i', 'IMP-1', '2025-02-02', [], { sous_total_ht: 33.33, total_tva: 6.67, total_ttc: 40, statut: 'importee' });
    const parts = rateParts(imported);
    expect(parts.reduce((s, p) => s + p.base, 0)).toBe(3333);
    expect(parts.reduce((s, p) => s + p.tva, 0)).toBe(667);
    const entry = fecRows([imported], clients, accounts);
    expect(net(entry)).toBe(0);
  });

  it('gives an invoice at zero one sales line', () => {
    const zero = invoice('f-z', 'F-0', '2025-02-02', [line('offert', 1, 0, 20)]);
    expect(fecRows([zero], clients, accounts).map((r) => r.CompteNum)).toEqual(['411', '706']);
  });

  it('splits a credit note into negative parts', () => {
    expect(rateParts(itsCredit).every((p) => p.base < 0 && p.tva <= 0)).toBe(true);
  });
});

describe('FEC file name', () => {
  it('is the SIREN, FEC and the closing date', () => {
    expect(fecFileName('732 829 320 00074', '2025')).toBe('732829320FEC20251231.txt');
  });
  it.each([[''], [null], ['7328293200007'], ['73282932000O74']])('refuses the SIRET %j', (siret) => {
    expect(() => fecFileName(siret, '2025')).toThrow(SIREN_MESSAGE);
  });
});

describe('auxiliary accounts', () => {
  it('lengthens the codes of identifiers that begin alike', () => {
    const aux = auxiliaryAccounts(['aaaaaaaa-1111-4111-8111-111111111111', 'aaaaaaaa-2222-4222-8222-222222222222', 'bbbbbbbb-0000-4000-8000-000000000000'], '411');
    expect([...aux.values()]).toEqual(['411AAAAAAAA1111', '411AAAAAAAA2222', '411BBBBBBBB0000']);
  });
});
