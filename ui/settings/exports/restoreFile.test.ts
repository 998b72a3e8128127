import { describe, expect, it } from 'vitest';
import { NOT_A_BACKUP, OTHER_ACCOUNT, readBackupText, restoredMessage, restoreFailure } from './restoreFile';

describe('reading a chosen backup', () => {
  it.each([
    ['a backup', '{"app":"BRELANE","version":1,"clients":[]}', { backup: { app: 'BRELANE', version: 1, clients: [] } }],
    // Files of the same program carry the marker too, and pass.
    ['a yearly archive', '{"app":"BRELANE","type":"archive_exercice"}', { backup: { app: 'BRELANE', type: 'archive_exercice' } }],
    ['another program', '{"app":"AUTRE","clients":[]}', { message: NOT_A_BACKUP }],
    ['a list', '[1,2]', { message: NOT_A_BACKUP }],
    ['null', 'null', { message: NOT_A_BACKUP }],
  ])('%s', (_, text, expected) => expect(readBackupText(text)).toEqual(expected));

  it('says why a file that is not JSON cannot be restored', () => {
    const read = readBackupText('{"app": "BRELANE",');
    expect('message' in read && read.message).toMatch(/^Restauration impossible : ./);
  });
});

describe('after the restore', () => {
  it('announces the reload, and says which issued invoices stayed as they are', () => {
    expect(restoredMessage(0)).toBe("Sauvegarde restauree. L'application va se recharger.");
    expect(restoredMessage(2)).toMatch(/^Sauvegarde restauree\. 2 facture\(s\) du fichier .* n'ont pas ete restaurees .*L'application va se recharger\.$/);
    expect(restoredMessage(0, 3)).toBe(
      "Sauvegarde restauree. 3 devis verrouillé(s) par une facture émise n'ont pas été restauré(s) : ils restent tels que facturés. L'application va se recharger.",
    );
    expect(restoredMessage(1, 1)).toMatch(/^Sauvegarde restauree\. 1 facture\(s\) .* 1 devis verrouillé\(s\) .* L'application va se recharger\.$/);
  });
});

describe('a failed restore', () => {
  it.each([
    ['the refusal of the file', new Error('Restauration refusee : 1 facture(s)'), 'Restauration impossible : Restauration refusee : 1 facture(s)'],
    ["the backend's French refusal", { code: 'P0001', message: 'Facture emise : le champ numero ne peut plus etre modifie.' }, 'Restauration impossible : Facture emise : le champ numero ne peut plus etre modifie.'],
    ["another account's rows", { code: '42501', message: 'new row violates row-level security policy for table "clients"' }, `Restauration impossible : ${OTHER_ACCOUNT}`],
  ])('%s', (_, error, expected) => expect(restoreFailure(error)).toBe(expected));
});
