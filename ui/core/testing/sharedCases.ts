// The case file shared with the C++ engine and server.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const file = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..', '..', 'testdata', 'lines.json');

type Json = Record<string, unknown>;
export interface Totals {
  sous_total_ht: number;
  total_tva: number;
  total_ttc: number;
}
export interface SharedCases {
  line_totals: { name: string; line: Json; total_ht: number; total_ttc: number }[];
  option_membership: { name: string; lines: Json[]; options: string[] }[];
  document_totals: { name: string; lines: Json[]; totals: Totals; totals_including_options: Totals }[];
  summary_line: { name: string; document: Json; lines: Json[] }[];
  draft_numbers: {
    made_pattern: string;
    is_draft: { numero: string | null; draft: boolean }[];
    display: { numero: string; shown: string }[];
  };
}

export const sharedCases = JSON.parse(fs.readFileSync(file, 'utf8')) as SharedCases;

const vatFile = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..', '..', 'testdata', 'vat.json');
export interface VatCase {
  name: string;
  lines: Json[];
  totals: Totals;
  vat: { taux: number; base_ht: number; tva: number }[];
}
export const vatCases = (JSON.parse(fs.readFileSync(vatFile, 'utf8')) as { cases: VatCase[] }).cases;
