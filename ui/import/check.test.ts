import { describe, expect, it } from 'vitest';
import { checkRows, normaliseDate, readNumber } from './check';
import { parseCsv } from './csv';
import { typeInfo } from './fields';
import { guessField, guessMapping } from './mapping';
import { templateText } from './template';

const fieldsOf = (type: Parameters<typeof typeInfo>[0]) => typeInfo(type).fields;

describe('column mapping', () => {
  it.each([
    ['clients', 'Code postal', 'code_postal'],
    ['clients', 'CP', ''],
    ['clients', 'E-mail', 'email'],
    ['clients', 'tva_intracommunautaire', 'tva_intracommunautaire'],
    ['produits', 'Prix', 'prix_ht'],
    ['produits', 'Unité', 'unite'],
    ['factures', 'N° facture', ''],
    ['factures', 'Numéro', 'numero'],
    ['factures', 'Client', 'client_nom'],
  ] as const)('%s: %s → %j', (type, heading, key) => {
    expect(guessField(heading, fieldsOf(type))).toBe(key);
  });
});

describe('dates and numbers', () => {
  it.each([
    ['2024-01-15', '2024-01-15'],
    ['15/01/2024', '2024-01-15'],
    ['15-01-2024', '2024-01-15'],
    [' 15/01/2024 ', '2024-01-15'],
    ['2024/01/15', null],
    ['15/01-2024', null],
    ['1/1/2024', null],
    ['15.01.2024', null],
  ])('date %j → %j', (text, date) => {
    expect(normaliseDate(text)).toBe(date);
  });

  it.each([
    ['1500', 1500],
    ['1 500,00', 1500],
    ['1 234,56', 1234.56],
    ['1\u202f234,56\u00a0€', 1234.56],
    ['1.234,56', 1234.56],
    ['25.50', 25.5],
    ['-12,5', -12.5],
    ['5,5 %', 5.5],
    ['abc', Number.NaN],
    ['€ 12', Number.NaN],
  ])('number %j → %s', (text, n) => {
    expect(readNumber(text)).toBe(n);
  });
});

describe('checkRows', () => {
  it('reports missing required fields, bad dates and bad numbers, and normalises the good ones', () => {
    const parsed = parseCsv(
      [
        'Numéro;Objet/Titre;Client (nom);Date émission;Total HT (€);Total TTC (€);Date paiement',
        'F-1;Cuisine;Durand;15/01/2024;1 500,00;1800;',
        'F-2;;Martin;2024/01/15;douze;1800;10-02-2024',
      ].join('\n'),
    );
    const fields = fieldsOf('factures');
    const result = checkRows(parsed.rows, guessMapping(parsed.headings, fields), fields);
    expect(result.valid).toEqual([
      {
        number: 2,
        fields: {
          numero: 'F-1',
          titre: 'Cuisine',
          client_nom: 'Durand',
          date_emission: '2024-01-15',
          total_ht: '1500',
          total_ttc: '1800',
          date_paiement: '',
        },
      },
    ]);
    expect(result.invalid).toHaveLength(1);
    expect(result.invalid[0]!.number).toBe(3);
    expect(result.invalid[0]!.errors).toEqual([
      'Champ obligatoire manquant : "Objet/Titre"',
      'Date invalide dans "date_emission" : "2024/01/15" (format attendu : YYYY-MM-DD ou DD/MM/YYYY)',
      'Valeur numérique invalide dans "total_ht" : "douze"',
    ]);
    expect(result.invalid[0]!.fields.date_paiement).toBe('2024-02-10');
  });

  it('the later of two columns of one field wins', () => {
    const parsed = parseCsv('Nom;Raison\nDurand;Durand SARL\n');
    const result = checkRows(parsed.rows, ['nom', 'nom'], fieldsOf('clients'));
    expect(result.valid[0]!.fields.nom).toBe('Durand SARL');
  });

  it.each(['clients', 'produits', 'factures', 'devis'] as const)('the %s template read back maps every column and gives two rows', (type) => {
    const parsed = parseCsv(templateText(type));
    const fields = fieldsOf(type);
    const mapping = guessMapping(parsed.headings, fields);
    expect(mapping).toEqual(fields.map((f) => f.key));
    expect(parsed.rows).toHaveLength(2);
    const result = checkRows(parsed.rows, mapping, fields);
    expect(result.valid.map((r) => r.number)).toContain(3);
    if (type === 'clients') expect(result.valid).toHaveLength(2);
  });
});
