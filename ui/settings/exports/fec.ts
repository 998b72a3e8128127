// The "Fichier des Écritures Comptables" of a year's sales (article A47 A-1 of
// the Livre des procédures fiscales): one balanced entry per invoice or credit
// note, tab-separated, dates YYYYMMDD, amounts with a decimal comma.
import { isDraftNumber } from '../../core/drafts';
import { documentVat, linesOrSummaryLine } from '../../core/lines';
import { toCents } from '../../core/money';
import type { Client, Facture, Profil } from '../../core/records';
import { byDateThenNumber, clientName } from './journal';

export const FEC_COLUMNS = [
  'JournalCode',
  'JournalLib',
  'EcritureNum',
  'EcritureDate',
  'CompteNum',
  'CompteLib',
  'CompAuxNum',
  'CompAuxLib',
  'PieceRef',
  'PieceDate',
  'EcritureLib',
  'Debit',
  'Credit',
  'EcritureLet',
  'DateLet',
  'ValidDate',
  'Montantdevise',
  'Idevise',
] as const;

export type FecRow = Record<(typeof FEC_COLUMNS)[number], string>;

export interface FecAccounts {
  clients: string;
  ventes: string;
  tva: string;
}

const accountOr = (value: string | null | undefined, usual: string) => (value ?? '').trim() || usual;

export function fecAccounts(profil: Partial<Profil> | null | undefined): FecAccounts {
  return {
    clients: accountOr(profil?.compte_clients, '411'),
    ventes: accountOr(profil?.compte_ventes, '706'),
    tva: accountOr(profil?.compte_tva_collectee, '44571'),
  };
}

/** The year's invoices and credit notes that are in the books: every one but drafts. */
export function fecInvoices(factures: readonly Facture[], year: string): Facture[] {
  return factures
    .filter((f) => (f.date_emission ?? '').slice(0, 4) === year && f.statut !== 'brouillon' && !isDraftNumber(f.numero))
    .sort(byDateThenNumber);
}

export const SIREN_MESSAGE = "Le FEC demande le SIREN de l'entreprise : renseignez un SIRET de 14 chiffres dans l'onglet Entreprise.";

/** "{SIREN}FEC{closing date}.txt"; the year closes on 31 December. */
export function fecFileName(siret: string | null | undefined, year: string): string {
  const digits = (siret ?? '').replace(/\s+/g, '');
  if (!/^\d{14}$/.test(digits)) throw new Error(SIREN_MESSAGE);
  return `${digits.slice(0, 9)}FEC${year}1231.txt`;
}

/** Cents as the file writes them: no thousands separator, a decimal comma. */
export function fecAmount(cents: number): string {
  const c = Math.abs(cents);
  return `${cents < 0 ? '-' : ''}${Math.floor(c / 100)},${String(c % 100).padStart(2, '0')}`;
}

const fecDate = (iso: string | null | undefined) => (iso ?? '').slice(0, 10).replace(/-/g, '');
// A field holds no separator of the file.
const fecText = (text: string | null | undefined) => (text ?? '').replace(/[\t\r\n|]+/g, ' ').trim();
const rateText = (rate: number) => `${String(rate).replace('.', ',')} %`;

/**
 * Auxiliary account of each client: the customers' account followed by the
 * start of the client's identifier, lengthened until no two clients share it.
 */
export function auxiliaryAccounts(clientIds: Iterable<string>, account: string): Map<string, string> {
  const ids = [...new Set(clientIds)];
  const keys = ids.map((id) => id.replace(/[^0-9a-zA-Z]/g, '').toUpperCase());
  let length = 8;
  while (length < 32 && new Set(keys.map((k) => k.slice(0, length))).size < ids.length) length += 4;
  return new Map(ids.map((id, i) => [id, `${account}${keys[i]!.slice(0, length)}`]));
}

interface RatePart {
  taux: number | null;
  base: number;
  tva: number;
}

/**
 * The stored totals split by VAT rate. The split comes from the lines; any
 * cent between it and the stored totals goes to the largest rate, so the
 * entry always carries the document's own HT and VAT.
 */
export function rateParts(f: Facture): RatePart[] {
  const ht = toCents(f.sous_total_ht);
  const tva = toCents(f.total_ttc) - ht;
  const parts: RatePart[] = documentVat(linesOrSummaryLine(f)).map((r) => ({ taux: r.taux, base: toCents(r.base_ht), tva: toCents(r.tva) }));
  if (parts.length === 0) parts.push({ taux: null, base: 0, tva: 0 });
  const largest = (key: 'base' | 'tva') => parts.reduce((best, p) => (Math.abs(p[key]) > Math.abs(best[key]) ? p : best), parts[0]!);
  largest('base').base += ht - parts.reduce((s, p) => s + p.base, 0);
  largest('tva').tva += tva - parts.reduce((s, p) => s + p.tva, 0);
  return parts;
}

/** The rows of the given invoices (their lines loaded), entries numbered in order. */
export function fecRows(factures: readonly Facture[], clients: readonly Client[], accounts: FecAccounts): FecRow[] {
  const clientById = new Map(clients.map((c) => [c.id, c]));
  const aux = auxiliaryAccounts(
    factures.map((f) => f.client_id),
    accounts.clients,
  );
  const rows: FecRow[] = [];
  factures.forEach((f, i) => {
    const date = fecDate(f.date_emission);
    const name = fecText(clientName(clientById.get(f.client_id)));
    const label = fecText(`${f.avoir_de ? 'Avoir' : 'Facture'} ${f.numero}${name ? ` ${name}` : ''}`);
    const row = (compte: string, lib: string, auxNum: string, auxLib: string, text: string, debit: number, credit: number): FecRow => ({
      JournalCode: 'VE',
      JournalLib: 'Ventes',
      EcritureNum: String(i + 1),
      EcritureDate: date,
      CompteNum: compte,
      CompteLib: lib,
      CompAuxNum: auxNum,
      CompAuxLib: auxLib,
      PieceRef: fecText(f.numero),
      PieceDate: date,
      EcritureLib: text,
      Debit: fecAmount(debit),
      Credit: fecAmount(credit),
      EcritureLet: '',
      DateLet: '',
      ValidDate: date,
      Montantdevise: '',
      Idevise: '',
    });
    // A negative amount (a credit note) goes to the other column.
    const debitSide = (c: number): [number, number] => (c >= 0 ? [c, 0] : [0, -c]);
    const creditSide = (c: number): [number, number] => (c >= 0 ? [0, c] : [-c, 0]);

    rows.push(row(accounts.clients, 'Clients', aux.get(f.client_id) ?? accounts.clients, name, label, ...debitSide(toCents(f.total_ttc))));
    const parts = rateParts(f);
    // Every entry keeps one sales line, at zero if need be.
    const sales = parts.filter((p) => p.base !== 0);
    for (const p of sales.length > 0 ? sales : parts.slice(0, 1)) {
      const suffix = p.taux == null ? '' : ` HT ${rateText(p.taux)}`;
      rows.push(row(accounts.ventes, 'Ventes et prestations', '', '', `${label}${suffix}`, ...creditSide(p.base)));
    }
    for (const p of parts) {
      if (p.tva === 0) continue;
      const suffix = p.taux == null ? ' TVA' : ` TVA ${rateText(p.taux)}`;
      rows.push(row(accounts.tva, 'TVA collectée', '', '', `${label}${suffix}`, ...creditSide(p.tva)));
    }
  });
  return rows;
}

/** The file's text: the column titles, then one line per row, CR LF between lines. */
export function fecFileText(rows: readonly FecRow[]): string {
  const lines = [FEC_COLUMNS.join('\t')];
  for (const r of rows) lines.push(FEC_COLUMNS.map((c) => r[c]).join('\t'));
  return `${lines.join('\r\n')}\r\n`;
}
