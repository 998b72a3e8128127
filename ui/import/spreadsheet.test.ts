import * as XLSX from '@e965/xlsx';
import { describe, expect, it } from 'vitest';
import { readImportFile, UNREADABLE, UNSUPPORTED } from './readFile';

/** A one-sheet workbook in the given format, made here rather than kept as a binary fixture. */
function workbook(rows: unknown[][], ext: 'xlsx' | 'ods' | 'xls'): ArrayBuffer {
  const bookType = ext === 'xls' ? 'biff8' : ext;
  const book = XLSX.utils.book_new();
  XLSX.utils.book_append_sheet(book, XLSX.utils.aoa_to_sheet(rows, { cellDates: true }), 'Clients');
  return XLSX.write(book, { type: 'array', bookType }) as ArrayBuffer;
}

const fileOf = (bytes: ArrayBuffer | string, name: string) => new File([bytes], name);

describe.each(['xlsx', 'ods', 'xls'] as const)('a .%s workbook', (ext) => {
  it('reads texts, numbers, dates and multi-line cells of the first sheet, numbered by sheet row', async () => {
    const bytes = workbook(
      [
        ['Nom', 'Adresse', 'Total HT (€)', 'Date émission', 'Code postal'],
        ['Durand', 'Bâtiment B\n12 rue de la Paix', 1234.56, new Date(Date.UTC(2024, 0, 15)), '01000'],
        [],
        ['Martin', '', 3, '15/01/2024', 44000],
        ['Petit'],
      ],
      ext,
    );
    const parsed = await readImportFile(fileOf(bytes, `Export.${ext.toUpperCase()}`));
    expect(parsed.errors).toEqual([]);
    expect(parsed.headings).toEqual(['Nom', 'Adresse', 'Total HT (€)', 'Date émission', 'Code postal']);
    expect(parsed.rows).toEqual([
      { number: 2, cells: ['Durand', 'Bâtiment B\n12 rue de la Paix', '1234.56', '2024-01-15', '01000'] },
      { number: 4, cells: ['Martin', '', '3', '15/01/2024', '44000'] },
      { number: 5, cells: ['Petit', '', '', '', ''] },
    ]);
  });

  it('tells about a row that goes past the headings', async () => {
    const parsed = await readImportFile(fileOf(workbook([['Nom', 'Ville'], ['A', 'B', 'C'], ['D', 'E']], ext), `f.${ext}`));
    expect(parsed.errors).toEqual(['Ligne 2 : 3 colonnes trouvées, 2 attendues.']);
    expect(parsed.rows.map((r) => r.cells)).toEqual([['D', 'E']]);
  });
});

describe('readImportFile', () => {
  it.each([
    ['clients.pdf', 'Nom\nA', UNSUPPORTED],
    ['clients', 'Nom\nA', UNSUPPORTED],
    ['clients.xlsx', 'not a workbook at all', UNREADABLE],
  ])('%s is refused with one message', async (name, content, message) => {
    const parsed = await readImportFile(fileOf(content, name));
    expect(parsed).toEqual({ headings: [], rows: [], errors: [message] });
  });

  it('reads a CSV file that is not UTF-8 as Windows-1252', async () => {
    const latin = Uint8Array.from([...'Nom;Ville\nJos'].map((c) => c.charCodeAt(0)).concat([0xe9, 0x3b, 0x53, 0xe8, 0x74, 0x65]));
    const parsed = await readImportFile(new File([latin], 'ancien.csv'));
    expect(parsed.rows[0]!.cells).toEqual(['José', 'Sète']);
  });

  it('reads .csv and .txt files as UTF-8 text', async () => {
    for (const name of ['a.csv', 'b.TXT']) {
      const parsed = await readImportFile(fileOf('\uFEFFNom;Ville\nÉlodie;Sète\n', name));
      expect(parsed.rows[0]!.cells).toEqual(['Élodie', 'Sète']);
    }
  });
});
