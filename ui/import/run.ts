// Writing checked rows: the clients of invoices and quotes found or created
// first, then the rows in batches of 50 in file order. A refused batch loses
// its own rows only.
import { dbCreateImportClients, dbGetImportClients, dbInsertImportRows, type ImportClient } from '../core/dbImport';
import type { CheckResult, FieldMap, ValidRow } from './check';
import type { ImportType } from './fields';
import { clientRow, documentRow, nameKey, produitRow, type InsertRow } from './rows';

export const BATCH_SIZE = 50;
/** New clients of one import go in a few large inserts, under the backend's cap per request. */
const CLIENT_CHUNK = 1000;

export interface ImportError {
  row: number;
  text: string;
}

export interface ImportReport {
  type: ImportType;
  processed: number;
  imported: number;
  /** Invalid rows and rows skipped as already present. */
  skipped: number;
  duplicatesSkipped: number;
  errors: ImportError[];
  durationMs: number;
}

export interface RunOptions {
  type: ImportType;
  check: CheckResult;
  userId: string;
  /** Numbers of the rows left out (already present). */
  skip?: ReadonlySet<number>;
  onProgress?: (percent: number) => void;
  /** Reloads the lists the import changed; called once something was written. */
  reload?: () => Promise<void>;
  now?: Date;
}

const messageOf = (e: unknown, fallback: string): string => {
  const m = e && typeof e === 'object' && 'message' in e ? String((e as { message: unknown }).message ?? '') : '';
  return m || fallback;
};

class ClientIndex {
  private byName = new Map<string, ImportClient>();
  private byEmail = new Map<string, ImportClient>();

  add(c: ImportClient): void {
    for (const n of [c.nom, c.entreprise]) if (n && nameKey(n) !== '') this.byName.set(nameKey(n), c);
    if (c.email && c.email.trim() !== '') this.byEmail.set(c.email.trim().toLowerCase(), c);
  }

  find(name: string, email: string): ImportClient | undefined {
    return (name !== '' ? this.byName.get(nameKey(name)) : undefined) ?? (email !== '' ? this.byEmail.get(email) : undefined);
  }
}

const clientOf = (f: FieldMap) => ({ name: (f.client_nom ?? '').trim(), email: (f.client_email ?? '').trim().toLowerCase() });

/** Finds the client of every row, creating in one go those the books lack. */
async function resolveClients(rows: ValidRow[], userId: string, now: Date, onCreated: () => void): Promise<ClientIndex> {
  const index = new ClientIndex();
  for (const c of await dbGetImportClients(userId)) index.add(c);
  const wanted = new Map<string, InsertRow>();
  for (const row of rows) {
    const { name, email } = clientOf(row.fields);
    if ((name === '' && email === '') || index.find(name, email)) continue;
    const key = email !== '' ? email : nameKey(name);
    if (wanted.has(key)) continue;
    const label = name || email;
    wanted.set(key, {
      user_id: userId,
      nom: label,
      entreprise: label,
      email: email === '' ? null : email,
      created_at: now.toISOString(),
      updated_at: now.toISOString(),
    });
  }
  const fresh = [...wanted.values()];
  for (let i = 0; i < fresh.length; i += CLIENT_CHUNK) {
    for (const c of await dbCreateImportClients(fresh.slice(i, i + CLIENT_CHUNK))) index.add(c);
    onCreated();
  }
  return index;
}

export async function runImport(options: RunOptions): Promise<ImportReport> {
  const started = Date.now();
  const now = options.now ?? new Date();
  const { type, check, userId } = options;
  const skip = options.skip ?? new Set<number>();
  const rows = check.valid.filter((r) => !skip.has(r.number));
  const report: ImportReport = {
    type,
    processed: check.valid.length + check.invalid.length,
    imported: 0,
    skipped: check.invalid.length + (check.valid.length - rows.length),
    duplicatesSkipped: check.valid.length - rows.length,
    errors: [],
    durationMs: 0,
  };
  const progress = (done: number) => options.onProgress?.(rows.length === 0 ? 100 : Math.round((done / rows.length) * 100));
  progress(0);
  // New clients of invoices and quotes change the client list even when no document goes in.
  let clientsCreated = false;
  try {
    const pending: { number: number; row: InsertRow }[] = [];
    if (type === 'factures' || type === 'devis') {
      const index = await resolveClients(rows, userId, now, () => (clientsCreated = true));
      for (const r of rows) {
        const { name, email } = clientOf(r.fields);
        const client = index.find(name, email);
        if (!client) report.errors.push({ row: r.number, text: `Client introuvable : ${name || email || 'sans nom'}` });
        else pending.push({ number: r.number, row: documentRow(type, r.fields, userId, client.id, now) });
      }
    } else {
      const build = type === 'clients' ? clientRow : produitRow;
      for (const r of rows) pending.push({ number: r.number, row: build(r.fields, userId) });
    }
    let handled = rows.length - pending.length;
    progress(handled);
    for (let i = 0; i < pending.length; i += BATCH_SIZE) {
      const batch = pending.slice(i, i + BATCH_SIZE);
      try {
        await dbInsertImportRows(type, batch.map((b) => b.row));
        report.imported += batch.length;
      } catch (e) {
        report.errors.push({ row: batch[0]!.number, text: messageOf(e, 'Erreur inconnue') });
      }
      handled += batch.length;
      progress(handled);
    }
  } catch (e) {
    report.errors.push({ row: 0, text: messageOf(e, 'Erreur inconnue') });
  }
  if ((report.imported > 0 || clientsCreated) && options.reload) {
    try {
      await options.reload();
    } catch (e) {
      report.errors.push({
        row: 0,
        text: `Import réalisé, mais la liste n'a pas pu être actualisée automatiquement : ${messageOf(e, 'erreur inconnue')}`,
      });
    }
  }
  report.durationMs = Date.now() - started;
  return report;
}
