// The import's writes against a real server and database.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { setSupabase } from '../core/backend';
import { startServer, type TestServer, type TestUser } from '../core/testing/tolvaneServer';
import { checkRows, type CheckResult } from './check';
import { parseCsv } from './csv';
import { findDuplicates } from './duplicates';
import { typeInfo, type ImportType } from './fields';
import { guessMapping } from './mapping';
import { runImport } from './run';

let srv: TestServer;

beforeAll(async () => {
  srv = await startServer();
});
afterAll(async () => {
  setSupabase(null);
  await srv?.stop();
});

async function signedIn(label: string): Promise<TestUser> {
  const user = await srv.newUser(label);
  setSupabase(user.client);
  return user;
}

function checked(type: ImportType, csv: string): CheckResult {
  const parsed = parseCsv(csv);
  const { fields } = typeInfo(type);
  return checkRows(parsed.rows, guessMapping(parsed.headings, fields), fields);
}

async function rowsOf(user: TestUser, table: string, columns = '*'): Promise<Record<string, unknown>[]> {
  const { data, error } = await user.client.from(table).select(columns);
  if (error) throw error;
  return data as unknown as Record<string, unknown>[];
}

const clientsCsv = (n: number) =>
  ['Nom;Code postal;Adresse', ...Array.from({ length: n }, (_, i) => `Client ${i + 1};${44000 + i};"Bât. ${i}\n${i} rue Haute"`)].join('\n');

describe('runImport', () => {
  it('writes sixty clients in batches of 50 and 10, skips invalid rows and reloads once', async () => {
    const user = await signedIn('batches');
    const check = checked('clients', clientsCsv(60) + '\n;75001;sans nom\n');
    expect(check.invalid.map((r) => r.number)).toEqual([62]);
    const progress: number[] = [];
    let reloads = 0;
    const report = await runImport({ type: 'clients', check, userId: user.id, onProgress: (p) => progress.push(p), reload: async () => void reloads++ });
    expect(report).toMatchObject({ processed: 61, imported: 60, skipped: 1, duplicatesSkipped: 0, errors: [] });
    expect(progress).toEqual([0, 0, 83, 100]);
    expect(reloads).toBe(1);
    const stored = await rowsOf(user, 'clients');
    expect(stored).toHaveLength(60);
    expect(stored.find((c) => c.nom === 'Client 7')).toMatchObject({ code_postal: '44006', adresse: 'Bât. 6\n6 rue Haute', user_id: user.id, email: null });
  });

  it('the same file again: every row is found already present and skipped by default', async () => {
    const user = await signedIn('twice');
    await runImport({ type: 'clients', check: checked('clients', clientsCsv(3)), userId: user.id });
    // Same name in another postcode, accents and case aside: only the exact pair counts.
    const again = checked('clients', clientsCsv(3) + '\nclient 1;44000;x\nClient 1;75001;y\n');
    const books = { clients: await rowsOf(user, 'clients', 'nom, code_postal'), produits: [], factures: [], devis: [] };
    const duplicates = findDuplicates('clients', again.valid, books);
    expect([...duplicates]).toEqual([2, 3, 4, 5]);
    let reloads = 0;
    const report = await runImport({ type: 'clients', check: again, userId: user.id, skip: duplicates, reload: async () => void reloads++ });
    expect(report).toMatchObject({ imported: 1, skipped: 4, duplicatesSkipped: 4, errors: [] });
    expect(await rowsOf(user, 'clients')).toHaveLength(4);
    expect(reloads).toBe(1);
  });

  it('finds duplicate item references and document numbers', () => {
    const books = {
      clients: [],
      produits: [{ reference: 'PEINT-01' }, { reference: null }],
      factures: [{ numero: 'FAC-2024-001' }],
      devis: [{ numero: 'DEV-1' }],
    };
    const items = checked('produits', 'Nom;Référence;Unité;Prix;TVA\nA;peint-01;u;1;20\nB;;u;1;20\nC;X;u;1;20\n');
    expect([...findDuplicates('produits', items.valid, books)]).toEqual([2]);
    const invoices = checked('factures', 'Numéro;Objet/Titre;Client;Date émission;Total HT;Total TTC\nFAC-2024-001;a;b;2024-01-01;1;1\nDEV-1;a;b;2024-01-01;1;1\n');
    expect([...findDuplicates('factures', invoices.valid, books)]).toEqual([2]);
  });

  it('invoices: known clients by name, new ones created once per e-mail, totals as one line', async () => {
    const user = await signedIn('factures');
    const { error } = await user.client.from('clients').insert({ nom: 'Élise Durand', entreprise: 'Durand Bâtiment' });
    expect(error).toBeNull();
    const check = checked(
      'factures',
      [
        'Numéro;Objet/Titre;Client (nom);Client (email);Date émission;Total HT (€);Total TVA (€);Total TTC (€);Date paiement',
        'F-1;Toiture;durand batiment;;15/01/2024;1 000,00;55;1055;2024-02-01',
        'F-2;Façade;Nouveau Client;Neuf@Example.com;2024-03-01;100;20;120;',
        'F-3;Suite;Autre nom;neuf@example.com;01-04-2024;0;0;0;',
      ].join('\n'),
    );
    const report = await runImport({ type: 'factures', check, userId: user.id, now: new Date('2025-06-01T10:00:00Z') });
    expect(report).toMatchObject({ imported: 3, errors: [] });
    const clients = await rowsOf(user, 'clients');
    expect(clients).toHaveLength(2);
    const created = clients.find((c) => c.email === 'neuf@example.com')!;
    expect(created).toMatchObject({ nom: 'Nouveau Client', entreprise: 'Nouveau Client' });
    const factures = await rowsOf(user, 'factures');
    const byNumber = Object.fromEntries(factures.map((f) => [f.numero, f]));
    expect(byNumber['F-1']).toMatchObject({ statut: 'importee', date_emission: '2024-01-15', date_paiement: '2024-02-01', sous_total_ht: 1000, total_ttc: 1055 });
    expect((byNumber['F-1']!.lignes as { taux_tva: number }[])[0]!.taux_tva).toBe(5.5);
    expect(byNumber['F-1']!.client_id).toBe(clients.find((c) => c.nom === 'Élise Durand')!.id);
    expect(byNumber['F-2']).toMatchObject({ client_id: created.id, date_paiement: null });
    expect(byNumber['F-3']).toMatchObject({ client_id: created.id, date_emission: '2024-04-01' });
  });

  it('quotes: statuses read from the old texts, validity 90 days after the import by default', async () => {
    const user = await signedIn('devis');
    const check = checked(
      'devis',
      ['Numéro;Objet/Titre;Client;Date émission;Total HT;Total TTC;Statut', 'D-1;a;Dupont;2024-01-10;10;12;Envoyé', 'D-2;b;Dupont;2024-01-10;10;12;', 'D-3;c;Dupont;2024-01-10;10;12;ACCEPTÉ'].join('\n'),
    );
    const report = await runImport({ type: 'devis', check, userId: user.id, now: new Date('2025-01-01T12:00:00Z') });
    expect(report.imported).toBe(3);
    const devis = Object.fromEntries((await rowsOf(user, 'devis')).map((d) => [d.numero, d]));
    expect([devis['D-1']!.statut, devis['D-2']!.statut, devis['D-3']!.statut]).toEqual(['envoye', 'importe', 'accepte']);
    expect(devis['D-1']!.date_validite).toBe('2025-04-01');
    expect(await rowsOf(user, 'clients')).toHaveLength(1);
  });

  it('a refused batch loses its own rows only and is reported by its first row; a row without client is reported', async () => {
    const user = await signedIn('refus');
    const first = checked('factures', 'Numéro;Objet/Titre;Client;Date émission;Total HT;Total TTC\nF-0001;a;Dupont;2024-01-10;10;12\n');
    await runImport({ type: 'factures', check: first, userId: user.id });
    const lines = Array.from({ length: 51 }, (_, i) => `F-${String(i + 1).padStart(4, '0')};a;Dupont;2024-01-10;10;12`);
    const check = checked('factures', ['Numéro;Objet/Titre;Client;Date émission;Total HT;Total TTC', ...lines].join('\n'));
    check.valid.push({ number: 99, fields: { numero: 'F-X', titre: 'x', client_nom: '', date_emission: '2024-01-01', total_ht: '1', total_ttc: '1' } });
    let failReload = true;
    const report = await runImport({
      type: 'factures',
      check,
      userId: user.id,
      reload: async () => {
        if (failReload) throw new Error('réseau coupé');
      },
    });
    expect(report.imported).toBe(1);
    expect(report.errors.map((e) => e.row)).toEqual([99, 2, 0]);
    expect(report.errors[0]!.text).toBe('Client introuvable : sans nom');
    expect(report.errors[2]!.text).toBe("Import réalisé, mais la liste n'a pas pu être actualisée automatiquement : réseau coupé");
    expect((await rowsOf(user, 'factures', 'numero')).map((f) => f.numero).sort()).toEqual(['F-0001', 'F-0051']);
    failReload = false;
  });

  it('new clients made for refused documents still reload the lists', async () => {
    const user = await signedIn('clients-seuls');
    const csv = (client: string) => `Numéro;Objet/Titre;Client;Date émission;Total HT;Total TTC\nF-1;a;${client};2024-01-10;10;12\n`;
    await runImport({ type: 'factures', check: checked('factures', csv('Ancien')), userId: user.id });
    let reloads = 0;
    const report = await runImport({ type: 'factures', check: checked('factures', csv('Nouveau')), userId: user.id, reload: async () => void reloads++ });
    expect(report.imported).toBe(0);
    expect(report.errors.map((e) => e.row)).toEqual([2]);
    expect(reloads).toBe(1);
    expect((await rowsOf(user, 'clients', 'nom')).map((c) => c.nom).sort()).toEqual(['Ancien', 'Nouveau']);
  });
});
