import { describe, expect, it } from 'vitest';
import { devisPdfFileName, facturePdfFileName, repairText, safeFileName } from './fileNames';
import { fileNameOfDisposition } from './documentFunctions';

describe('PDF file names', () => {
  it.each([
    ['D250001', 'Devis_D250001.pdf'],
    ['BROUILLON-M4X2A-7QK3P', 'Devis_Brouillon_non_numerote.pdf'],
    ['DEV/2025:12', 'Devis_DEV_2025_12.pdf'],
    ['Chantier  Léa  ', 'Devis_Chantier_Lea.pdf'],
    ['fin...', 'Devis_fin.pdf'],
    ['Ã©tÃ©', 'Devis_ete.pdf'],
  ])('a quote numbered %j saves as %s', (numero, name) => {
    expect(devisPdfFileName({ numero })).toBe(name);
  });

  it('names a credit note "Avoir" and any other invoice "Facture"', () => {
    expect(facturePdfFileName({ numero: 'AV250003', avoir_de: '0b6f3c1e-5a0d-4a8e-9a3b-2f3d4c5b6a71' })).toBe('Avoir_AV250003.pdf');
    expect(facturePdfFileName({ numero: 'F250107', avoir_de: null })).toBe('Facture_F250107.pdf');
  });

  it('cuts a long name to 120 characters', () => {
    const name = safeFileName('A'.repeat(200));
    expect(name).toHaveLength(120);
    expect(devisPdfFileName({ numero: 'X'.repeat(130) })).toBe(`Devis_${'X'.repeat(120)}.pdf`);
  });

  it('turns control and reserved characters into "_" and never leaves two in a row', () => {
    expect(safeFileName('a\tb<c>|d?*"e\u0001f')).toBe('a_b_c_d_e_f');
  });

  it('repairs damaged accents, dashes and no-break spaces', () => {
    expect(repairText('DÃ©molition â€” cloison Ã\u00a012Â\u00a0mÂ²')).toBe('Démolition - cloison à12 mÂ²');
    expect(repairText('Ã‰tage, cÅ“ur, 50 â‚¬')).toBe('Étage, cœur, 50 €');
  });

  it('reads the name of a Content-Disposition header, its UTF-8 form first', () => {
    expect(fileNameOfDisposition(`attachment; filename="Devis_D_1.pdf"; filename*=UTF-8''Devis_%C3%A9.pdf`)).toBe('Devis_é.pdf');
    expect(fileNameOfDisposition('attachment; filename="Facture_F1.pdf"')).toBe('Facture_F1.pdf');
    expect(fileNameOfDisposition(null)).toBeNull();
  });
});
