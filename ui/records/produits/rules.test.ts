import { describe, expect, it } from 'vitest';
import type { Produit } from '../../core';
import { ALL, categoryCounts, documentsCount, fieldsOf, formOf, libraryEntries, plural, prixTtc, type Entry } from './rules';

const item = (id: string, over: Partial<Produit> = {}): Produit => ({ id, nom: id, unite: 'u', prix_ht: 10, taux_tva: 20, created_at: '', updated_at: '', ...over });
const shown = (entries: Entry[]) => entries.map((e) => (e.kind === 'group' ? `# ${e.label} (${e.count})` : e.produit.id));

describe('the library list', () => {
  const produits = [
    item('enduit', { categorie: 'peinture', description: 'Deux couches' }),
    item('pose', { categorie: 'Zinguerie', reference: 'ZN-1' }),
    item('divers'),
    item('echafaudage', { categorie: 'Échafaudage' }),
    item('sous-couche', { categorie: 'peinture' }),
  ];

  it('category buttons follow plain code-point order: capitals, then lower case, then accented', () => {
    expect(categoryCounts(produits)).toEqual([
      ['Zinguerie', 1],
      ['peinture', 2],
      ['Échafaudage', 1],
    ]);
  });

  it.each([
    ['everything, grouped, loose items last', '', ALL, ['# Zinguerie (1)', 'pose', '# peinture (2)', 'enduit', 'sous-couche', '# Échafaudage (1)', 'echafaudage', '# Sans catégorie (1)', 'divers']],
    ['a term in the description or reference, any case', 'COUCHE', ALL, ['# peinture (2)', 'enduit', 'sous-couche']],
    ['a reference', 'zn-', ALL, ['# Zinguerie (1)', 'pose']],
    ['one category', '', 'peinture', ['# peinture (2)', 'enduit', 'sous-couche']],
    ['only loose items: no heading', 'divers', ALL, ['divers']],
    ['nothing', 'parquet', ALL, []],
  ])('%s', (_, term, category, expected) => expect(shown(libraryEntries(produits, term, category))).toEqual(expected));

  it('counts read in French', () => {
    expect([plural(0, 'prestation'), plural(1, 'prestation'), plural(5000, 'prestation')]).toEqual(['0 prestations', '1 prestation', '5000 prestations']);
    expect([documentsCount(1), documentsCount(2)]).toEqual(['1 document préfait', '2 documents préfaits']);
  });
});

describe('the item form', () => {
  it('a new item takes the profile rate; a custom category is kept as custom', () => {
    expect(formOf(null, 10)).toMatchObject({ taux_tva: 10, unite: 'u', custom: false });
    expect(formOf(null, undefined).taux_tva).toBe(20);
    expect(formOf(item('x', { categorie: 'Plomberie', taux_tva: 5.5 }), 10)).toMatchObject({ categorie: 'Plomberie', custom: true, taux_tva: 5.5 });
  });

  it('refuses a blank label, trims it, unsets empty texts and reads an odd price as 0', () => {
    const base = formOf(null, 20);
    expect(fieldsOf({ ...base, nom: '  ' })).toBe('Le libellé est obligatoire');
    expect(fieldsOf({ ...base, nom: ' Pose ', reference: ' R1 ', prix_ht: 'abc', taux_tva: 5.5 })).toEqual({ nom: 'Pose', reference: ' R1 ', unite: 'u', prix_ht: 0, taux_tva: 5.5 });
    expect(prixTtc({ prix_ht: 8.5, taux_tva: 20 })).toBeCloseTo(10.2, 10);
  });
});
