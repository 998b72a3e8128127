import { describe, expect, it } from 'vitest';
import { parseCsv, separatorOf } from './csv';
import { EMPTY_FILE } from './table';

describe('parseCsv', () => {
  it.each([
    ['semicolons', 'Nom;Ville\nDurand;Nantes\n', ['Nom', 'Ville'], [['Durand', 'Nantes']]],
    ['commas outnumbering semicolons', 'Nom,Notes\n"Durand","a;b;c"\n', ['Nom', 'Notes'], [['Durand', 'a;b;c']]],
    ['a tie goes to semicolons', 'a,b;c\n1,2;3\n', ['a,b', 'c'], [['1,2', '3']]],
    ['a leading byte-order mark', '\uFEFFNom;Ville\nDurand;Nantes', ['Nom', 'Ville'], [['Durand', 'Nantes']]],
    ['quoted headings and a single-quoted one', '"Nom";\'Ville\'\nDurand;Nantes', ['Nom', 'Ville'], [['Durand', 'Nantes']]],
    ['doubled quotes and a separator inside quotes', 'Nom;Notes\n"Le ""Bon"" Coin";"x;y"', ['Nom', 'Notes'], [['Le "Bon" Coin', 'x;y']]],
    ['CRLF, blank lines, lines of bare separators and comments', 'Nom;Ville\r\n\r\n;\r\n# note\r\nDurand ; Nantes \r\n', ['Nom', 'Ville'], [['Durand', 'Nantes']]],
    [
      'a quoted cell spanning lines',
      'Nom;Adresse;CP\r\nDurand;"Bâtiment B\r\n12 rue de la Paix";75001\r\nMartin;3 quai Ouest;44000\r\n',
      ['Nom', 'Adresse', 'CP'],
      [
        ['Durand', 'Bâtiment B\n12 rue de la Paix', '75001'],
        ['Martin', '3 quai Ouest', '44000'],
      ],
    ],
  ])('%s', (_name, text, headings, rows) => {
    const parsed = parseCsv(text);
    expect(parsed.errors).toEqual([]);
    expect(parsed.headings).toEqual(headings);
    expect(parsed.rows.map((r) => r.cells)).toEqual(rows);
  });

  it('numbers each row by its record in the file, a multi-line cell counting once', () => {
    const parsed = parseCsv('Nom;Adresse\nA;"1\n2\n3"\nB;x\n');
    expect(parsed.rows.map((r) => r.number)).toEqual([2, 3]);
  });

  it('sets aside rows with a wrong number of cells and keeps the others', () => {
    const parsed = parseCsv('Nom;Ville;CP\nDurand;Nantes\nMartin;Lyon;69001\nPetit;Paris;75001;extra\n');
    expect(parsed.errors).toEqual(['Ligne 2 : 2 colonnes trouvées, 3 attendues.', 'Ligne 4 : 4 colonnes trouvées, 3 attendues.']);
    expect(parsed.rows).toEqual([{ number: 3, cells: ['Martin', 'Lyon', '69001'] }]);
  });

  it.each(['', '\uFEFF', 'Nom;Ville\n', '\n\nNom;Ville\n\n'])('a file without data row: %j', (text) => {
    expect(parseCsv(text).errors).toEqual([EMPTY_FILE]);
  });

  it('picks the separator from the first line only', () => {
    expect(separatorOf('a,b,c\n1;2;3;4;5')).toBe(',');
    expect(separatorOf('a;b\n1,2,3,4')).toBe(';');
  });
});
