import { describe, expect, it } from 'vitest';
import { computeDocumentTotals, optionMembership, type Ligne } from '../../core';
import {
  applyDocumentTva,
  applyTvaScope,
  blockEnd,
  deleteBlock,
  documentTva,
  duplicateBlock,
  entryFromProduit,
  forcedNumberAnswer,
  insertAfter,
  moveEntry,
  newEntry,
  withForcedNumber,
  withTotals,
} from './lineOperations';

function entry(id: string, type: Ligne['type'], extra: Partial<Ligne> = {}): Ligne {
  return withTotals({
    id,
    type,
    description: id,
    quantite: 1,
    unite: type === 'ligne' ? 'u' : '',
    prix_unitaire_ht: type === 'ligne' ? 100 : 0,
    taux_tva: 20,
    total_ht: 0,
    total_ttc: 0,
    ...extra,
  });
}

// S1 [a, SS1 [b, c], SS2 [d]], S2 [e], t
const doc = (): Ligne[] => [
  entry('S1', 'section'),
  entry('a', 'ligne'),
  entry('SS1', 'sous_section'),
  entry('b', 'ligne'),
  entry('c', 'ligne', { source_ligne_id: 'q-c' }),
  entry('SS2', 'sous_section'),
  entry('d', 'ligne'),
  entry('S2', 'section'),
  entry('e', 'ligne'),
  entry('t', 'texte'),
];
const ids = (list: Ligne[]) => list.map((l) => l.id);
const at = (list: Ligne[], id: string) => list.findIndex((l) => l.id === id);

describe('blocks', () => {
  it.each([
    ['S1', 7],
    ['SS1', 5],
    ['SS2', 7],
    ['S2', 10],
    ['a', 2],
    ['t', 10],
  ])('the block of %s ends at %i', (id, end) => {
    const list = doc();
    expect(blockEnd(list, at(list, id))).toBe(end);
  });

  it('an entry without type is a priced line and a block of its own', () => {
    const list = [entry('S', 'section'), { ...entry('x', 'ligne'), type: undefined }];
    expect(blockEnd(list, 1)).toBe(2);
  });
});

describe('deleting', () => {
  it('a section removes everything up to the next section, its sub-sections included', () => {
    expect(ids(deleteBlock(doc(), 0))).toEqual(['S2', 'e', 't']);
  });
  it('a sub-section stops at the next sub-section', () => {
    expect(ids(deleteBlock(doc(), 2))).toEqual(['S1', 'a', 'SS2', 'd', 'S2', 'e', 't']);
  });
  it('a sub-section stops at the next section', () => {
    expect(ids(deleteBlock(doc(), 5))).toEqual(['S1', 'a', 'SS1', 'b', 'c', 'S2', 'e', 't']);
  });
  it('the last section removes everything after it', () => {
    expect(ids(deleteBlock(doc(), 7))).toEqual(['S1', 'a', 'SS1', 'b', 'c', 'SS2', 'd']);
  });
  it('a line removes itself only, and the given list is left as it was', () => {
    const list = doc();
    expect(ids(deleteBlock(list, 3))).toEqual(['S1', 'a', 'SS1', 'c', 'SS2', 'd', 'S2', 'e', 't']);
    expect(list).toHaveLength(10);
  });
});

describe('duplicating', () => {
  it('a section followed by another section puts the copy between them, with new ids and no source line', () => {
    const list = duplicateBlock(doc(), 0);
    expect(list).toHaveLength(17);
    const copies = list.slice(7, 14);
    expect(copies.map((l) => l.description)).toEqual(['S1', 'a', 'SS1', 'b', 'c', 'SS2', 'd']);
    expect(list[14]?.id).toBe('S2');
    for (const c of copies) {
      expect(doc().some((l) => l.id === c.id)).toBe(false);
      expect(c.source_ligne_id).toBeUndefined();
    }
    expect(new Set(ids(list)).size).toBe(17);
    // The original keeps its link to the quote line.
    expect(list[4]?.source_ligne_id).toBe('q-c');
  });
  it('a line is copied right after itself, fields kept', () => {
    const list = duplicateBlock(doc(), 4);
    expect(list[5]?.description).toBe('c');
    expect(list[5]?.total_ht).toBe(100);
    expect(list[5]?.id).not.toBe('c');
    expect(list[6]?.id).toBe('SS2');
  });
});

describe('moving', () => {
  it('"Monter" on a section moves its title row only', () => {
    const list = moveEntry(doc(), 7, -1);
    expect(ids(list)).toEqual(['S1', 'a', 'SS1', 'b', 'c', 'SS2', 'S2', 'd', 'e', 't']);
    // The line left behind now belongs to the sub-section above it.
    expect(blockEnd(list, 5)).toBe(6);
  });
  it('does nothing past either end', () => {
    expect(ids(moveEntry(doc(), 0, -1))).toEqual(ids(doc()));
    expect(ids(moveEntry(doc(), 9, 1))).toEqual(ids(doc()));
  });
});

describe('inserting', () => {
  it('a line inserted on a section comes first in that section', () => {
    const line = newEntry('ligne', { tauxTva: 10 });
    const list = insertAfter(doc(), 0, line);
    expect(list[1]).toBe(line);
    expect(blockEnd(list, 0)).toBe(8);
  });
  it.each([
    ['section', ''],
    ['sous_section', ''],
    ['ligne', 'u'],
    ['texte', ''],
  ] as const)('a new %s entry', (type, unite) => {
    const e = newEntry(type, { tauxTva: 5.5 });
    expect(e).toMatchObject({ type, description: '', quantite: 1, unite, prix_unitaire_ht: 0, taux_tva: 5.5, total_ht: 0, total_ttc: 0 });
    expect(e.id).toHaveLength(21);
    expect('cout_unitaire_ht' in e).toBe(false);
    expect(newEntry(type, { tauxTva: 20, withCost: true }).cout_unitaire_ht).toBe(0);
  });
  it('an item of the library becomes a priced line', () => {
    const base = { id: 'p', unite: 'm2', prix_ht: 12.5, taux_tva: 10, created_at: '', updated_at: '' };
    expect(entryFromProduit({ ...base, nom: 'Peinture', description: 'deux couches' })).toMatchObject({
      type: 'ligne',
      description: 'Peinture - deux couches',
      quantite: 1,
      unite: 'm2',
      prix_unitaire_ht: 12.5,
      taux_tva: 10,
      total_ht: 12.5,
      total_ttc: 13.75,
    });
    expect(entryFromProduit({ ...base, nom: 'Peinture' }).description).toBe('Peinture');
    expect(entryFromProduit({ ...base, nom: 'Peinture' }, true).cout_unitaire_ht).toBe(0);
  });
});

describe('VAT', () => {
  it('a rate on a section reaches its sub-sections and stops at the next section', () => {
    const list = applyTvaScope(doc(), 0, 5.5);
    const rate = (id: string) => list[at(list, id)]?.taux_tva;
    expect(['a', 'b', 'c', 'd'].map(rate)).toEqual([5.5, 5.5, 5.5, 5.5]);
    expect(list[at(list, 'a')]?.total_ttc).toBe(105.5);
    // Titles keep their own rate; the next section is untouched.
    expect(rate('S1')).toBe(20);
    expect(rate('SS1')).toBe(20);
    expect(rate('e')).toBe(20);
    expect(list[at(list, 'e')]?.total_ttc).toBe(120);
  });
  it('a rate on a sub-section stops at the next sub-section', () => {
    const list = applyTvaScope(doc(), 2, 10);
    expect(list.map((l) => l.taux_tva)).toEqual([20, 20, 20, 10, 10, 20, 20, 20, 20, 20]);
  });
  it('any rate is accepted', () => {
    expect(applyTvaScope(doc(), 1, 8.5)[1]).toMatchObject({ taux_tva: 8.5, total_ttc: 108.5 });
  });
  it('the document rate reaches every priced entry and no other', () => {
    const list = applyDocumentTva(doc(), 0);
    expect(list.filter((l) => l.type === 'ligne').every((l) => l.taux_tva === 0 && l.total_ttc === 100)).toBe(true);
    expect(list.filter((l) => l.type !== 'ligne').every((l) => l.taux_tva === 20)).toBe(true);
  });
  it('the document selector shows the first priced entry, else the default', () => {
    expect(documentTva(applyTvaScope(doc(), 1, 10), 20)).toBe(10);
    expect(documentTva([entry('S', 'section', { taux_tva: 10 }), entry('t', 'texte')], 5.5)).toBe(5.5);
  });
});

describe('options', () => {
  it('a line inside an optional section is an option until its section is not', () => {
    let list = doc();
    list[0] = { ...list[0]!, est_option: true };
    expect(optionMembership(list).b).toBe(true);
    expect(computeDocumentTotals(list).sous_total_ht).toBe(100); // only e
    // Flipping the line's own flag keeps it optional while its section is.
    list = list.map((l) => (l.id === 'b' ? { ...l, est_option: !l.est_option } : l));
    expect(list[3]?.est_option).toBe(true);
    list[0] = { ...list[0]!, est_option: false };
    expect(optionMembership(list).b).toBe(true);
    expect(optionMembership(list).a).toBe(false);
  });
});

describe('forced numbers', () => {
  it('a cancelled prompt changes nothing, blanks remove the number, answers are trimmed', () => {
    const line = entry('x', 'ligne', { numero_ligne: '4' });
    expect(forcedNumberAnswer(null)).toBeNull();
    expect('numero_ligne' in withForcedNumber(line, forcedNumberAnswer('   ')!)).toBe(false);
    expect(withForcedNumber(line, forcedNumberAnswer(' 2.1 ')!).numero_ligne).toBe('2.1');
  });
});
