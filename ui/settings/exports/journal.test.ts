import { describe, expect, it } from 'vitest';
import { yearRecords } from './backupFile';
import { journalCsv } from './journal';
import { factures, records } from './testRecords';

describe('accounting journal', () => {
  const text = journalCsv(yearRecords(records, '2025').factures, factures, records.clients);
  const lines = text.slice(1).split('\n');

  it('begins with the byte-order mark and the titles, and ends without a line feed', () => {
    expect(text.startsWith('\uFEFF"Type";"Numero";"Date emission";"Date echeance";"Date paiement";"Client";"SIRET client";"Objet";"HT";"TVA";"TTC";"Statut";"Avoir de"\n')).toBe(true);
    expect(text.endsWith('\n')).toBe(false);
  });

  it('writes one line per invoice of the year, drafts included, by date then number', () => {
    expect(lines.slice(1).map((l) => l.split(';')[1])).toEqual([
      '"AV2025-001"',
      '"F2025-001"',
      '"F2025-002"',
      '"AV2025-002"',
      '"BROUILLON-M4X2-ABCDE"',
      '"F2025-003"',
    ]);
  });

  it.each([
    // A credit note whose invoice lies in the year before names that invoice's number.
    ['AV2025-001', '"Avoir";"AV2025-001";"2025-01-01";"";"";"Anne Morel";"";"Travaux AV2025-001";"-99.99";"-20.00";"-119.99";"emise";"F2024-099"'],
    ['F2025-001', '"Facture";"F2025-001";"2025-03-10";"";"";"Maçonnerie ""Girard""";"73282932000074";"Travaux F2025-001";"1200.00";"220.00";"1420.00";"emise";""'],
    ['BROUILLON', '"Facture";"BROUILLON-M4X2-ABCDE";"2025-07-01";"";"";"Maçonnerie ""Girard""";"73282932000074";"Travaux BROUILLON-M4X2-ABCDE";"99.00";"19.80";"118.80";"brouillon";""'],
    ['F2025-003', '"Facture";"F2025-003";"2025-12-31";"";"2026-01-05";"Maçonnerie ""Girard""";"73282932000074";"Travaux F2025-003";"1234.50";"246.90";"1481.40";"payee";""'],
  ])('writes %s with point amounts and doubled quotes', (numero, expected) => {
    expect(lines.find((l) => l.includes(`"${numero}`))).toBe(expected);
  });

  it('leaves the client empty when it is not in the store, and a missing invoice as its identifier', () => {
    const orphan = { ...factures[3]!, client_id: 'inconnu', avoir_de: 'disparue' };
    const [, line] = journalCsv([orphan], [], []).split('\n');
    expect(line!.split(';')[5]).toBe('""');
    expect(line!.split(';')[12]).toBe('"disparue"');
  });
});
