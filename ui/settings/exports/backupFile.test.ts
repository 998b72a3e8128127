import { describe, expect, it } from 'vitest';
import { archiveFileName, backupFileName, buildBackup, buildYearArchive, jsonText, readYear, YEAR_MESSAGE } from './backupFile';
import { records } from './testRecords';

const now = new Date('2026-01-01T00:30:00+02:00');

describe('backup file', () => {
  it('holds the marker, the version, the time and every list of the store, in this order', () => {
    const backup = buildBackup(records, now);
    expect(Object.keys(backup)).toEqual(['app', 'version', 'exported_at', 'profil', 'clients', 'devis', 'factures', 'chantiers', 'produits']);
    expect(backup).toMatchObject({ app: 'BRELANE', version: 1, exported_at: '2025-12-31T22:30:00.000Z', profil: records.profil });
    expect(backup.factures).toHaveLength(records.factures.length);
    expect(jsonText(backup).split('\n')[1]).toBe('  "app": "BRELANE",');
  });

  it('is named after the UTC date of the export', () => {
    expect(backupFileName(now)).toBe('brelane-sauvegarde-2025-12-31.json');
  });
});

describe('year of the export', () => {
  it.each([
    ['2025', { year: '2025' }],
    ['  2025 ', { year: '2025' }],
    ['25', { message: YEAR_MESSAGE }],
    ['20251', { message: YEAR_MESSAGE }],
    ['an 25', { message: YEAR_MESSAGE }],
    ['   ', null],
    [null, null],
  ])('%j gives %j', (answer, expected) => expect(readYear(answer)).toEqual(expected));
});

describe('yearly archive', () => {
  const archive = buildYearArchive(records, '2025', now);

  it('keeps the documents issued in the year by their date text, and what they name', () => {
    expect(Object.keys(archive)).toEqual(['app', 'type', 'version', 'exercice', 'exported_at', 'profil', 'clients', 'devis', 'factures', 'chantiers', 'produits', 'totaux']);
    expect(archive).toMatchObject({ app: 'BRELANE', type: 'archive_exercice', version: 1, exercice: '2025' });
    // 31 December is in, 1 January of the next year is not, and the other way round.
    expect(archive.factures.map((f) => f.numero)).toContain('F2025-003');
    expect(archive.factures.map((f) => f.numero)).not.toContain('F2026-001');
    expect(buildYearArchive(records, '2024', now).factures.map((f) => f.numero)).toEqual(['F2024-099']);
    expect(archive.devis.map((d) => d.id)).toEqual(['D2025-001']);
    expect(archive.clients.map((c) => c.id)).toEqual(['c-girard', 'c-morel']);
    expect(archive.chantiers.map((c) => c.id)).toEqual(['ch-1', 'ch-2']);
    expect(archive.produits).toEqual(records.produits);
  });

  it("totals the year's invoices, drafts and credit notes included", () => {
    // -119.99 + 1,420 + 892 - 892 + 118.80 + 1,481.40 TTC.
    expect(archive.totaux).toEqual({ nb_devis: 1, nb_factures: 6, total_ht: 2433.51, total_tva: 466.7, total_ttc: 2900.21 });
    expect(archiveFileName('2025')).toBe('brelane-exercice-2025.json');
  });
});
