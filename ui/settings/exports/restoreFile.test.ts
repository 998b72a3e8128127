import { describe, expect, it } from 'vitest';
import { NOT_A_BACKUP, readBackupText, restoredMessage } from './restoreFile';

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
  });
});
