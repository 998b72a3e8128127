import { describe, expect, it } from 'vitest';
import { CSV_READ_ERROR, csvCells, detectSeparator, MAX_CSV_BYTES, parseItemsCsv, readItemsFile, readRate } from './csvImport';

const BOM = '\uFEFF';

describe('CSV of items', () => {
  it.each([
    ['semicolons', 'Libellé;Prix HT;TVA\nPose;45,50;10\n', ';'],
    ['commas', 'nom,prix,tva\nPose,45,10', ','],
    ['tabs beating commas', 'nom\tprix\ttva,x\n', '\t'],
    ['a tie of semicolons and commas', 'a;b,c\n', ';'],
    ['a line without separator', 'nom\nPose', ';'],
  ])('separator of %s', (_, text, sep) => expect(detectSeparator(text)).toBe(sep));

  it('maps tolerant headings: accents, case, spaces; French decimals; BOM and CRLF', () => {
    const rows = parseItemsCsv(`${BOM}Réf.;  LIBELLÉ ;Prix   HT;TVA (%);Unité;Catégorie\r\nMO-001;Pose;1 200,50;19,6;h;Main d'œuvre\r\n;Plaque;8,5;5.5 %;;\r\n`);
    expect(rows.map((r) => r.fields)).toEqual([
      // "TVA (%)" is no accepted heading: the default rate applies.
      { reference: 'MO-001', nom: 'Pose', prix_ht: 1, taux_tva: 20, unite: 'h', categorie: "Main d'œuvre" },
      { nom: 'Plaque', prix_ht: 8.5, taux_tva: 20, unite: 'u' },
    ]);
    expect(parseItemsCsv('Libellé;Prix HT;TVA\nA;12,50;19,6\nB;3;0,5\nC;3;0\nD;3;5.5 %\nE;3;1', 10).map((r) => [r.fields.prix_ht, r.fields.taux_tva])).toEqual([
      [12.5, 19.6],
      [3, 50],
      [3, 10],
      [3, 5.5],
      [3, 100],
    ]);
  });

  it('keeps separators and line feeds inside quoted cells, doubled quotes as one', () => {
    const text = 'nom,description,prix\n"Enduit, lissé","deux couches\nsur ""placo""",12.5\nPeinture,,8\n';
    expect(csvCells(text)).toEqual([
      ['nom', 'description', 'prix'],
      ['Enduit, lissé', 'deux couches\nsur "placo"', '12.5'],
      ['Peinture', '', '8'],
    ]);
    expect(parseItemsCsv(text)[0]!.fields).toMatchObject({ nom: 'Enduit, lissé', description: 'deux couches\nsur "placo"', prix_ht: 12.5 });
  });

  it('a heading with the asterisk is not recognised; a blank line is an invalid row', () => {
    const rows = parseItemsCsv('Libellé *;Prix HT *\nPose;45\n\nDépose;20\n');
    expect(rows.map((r) => [r.fields.nom, r.fields.prix_ht, r.errors])).toEqual([
      ['', 0, ['Libellé manquant']],
      ['', 0, ['Libellé manquant']],
      ['', 0, ['Libellé manquant']],
    ]);
    expect(parseItemsCsv('nom;prix\nPose;45\n\nDépose;20').map((r) => r.errors.length)).toEqual([0, 1, 0]);
  });

  it('keeps the heading and 5000 rows at most', () => {
    const text = `nom;prix\n${Array.from({ length: 6000 }, (_, i) => `Article ${i};${i},5`).join('\n')}`;
    const rows = parseItemsCsv(text);
    expect(rows).toHaveLength(5000);
    expect(rows[4999]!.fields).toMatchObject({ nom: 'Article 4999', prix_ht: 4999.5 });
  });

  it('refuses an empty, headless or oversized file with the one message', async () => {
    await expect(readItemsFile(new Blob(['']))).rejects.toThrow(CSV_READ_ERROR);
    await expect(readItemsFile(new Blob([BOM + '\n']))).rejects.toThrow(CSV_READ_ERROR);
    await expect(readItemsFile(new Blob(['x'.repeat(MAX_CSV_BYTES + 1)]))).rejects.toThrow(CSV_READ_ERROR);
    expect(await readItemsFile(new Blob([`${BOM}nom\nPose`]))).toHaveLength(1);
  });

  it('rates: none or 0 take the default, fractions become percents, the rest stays', () => {
    expect(['', 'abc', '0', '0,055', '1', '20', '150', '-5'].map((c) => readRate(c, 20))).toEqual([20, 20, 20, 5.5, 100, 20, 150, -5]);
  });
});
