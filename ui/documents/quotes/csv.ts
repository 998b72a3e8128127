// CSV export of the quotes list.
import type { Client, Devis } from '../../core';
import { statutLabel } from './statuses';

const HEADER = ['Numero', 'Date emission', 'Date validite', 'Client', 'Objet', 'HT', 'TTC', 'Statut'];

const cell = (value: string) => `"${value.replace(/"/g, '""')}"`;
const amount = (value: unknown) => (Number(value) || 0).toFixed(2);

function csvClientName(client: Client | undefined): string {
  if (!client) return '';
  if (client.entreprise) return client.entreprise.trim();
  return `${client.prenom ?? ''} ${client.nom ?? ''}`.trim();
}

export interface DevisExport {
  rows: Devis[];
  fileName: 'devis_selection_export.csv' | 'devis_export.csv';
}

/** Ticked quotes in store order when any is ticked, else the listed ones in their shown order. */
export function devisExportRows(store: readonly Devis[], ticked: ReadonlySet<string>, listed: readonly Devis[]): DevisExport {
  if (ticked.size > 0) return { rows: store.filter((d) => ticked.has(d.id)), fileName: 'devis_selection_export.csv' };
  return { rows: [...listed], fileName: 'devis_export.csv' };
}

/** The file's text, byte-order mark first. */
export function devisCsv(rows: readonly Devis[], clients: ReadonlyMap<string, Client>): string {
  const lines = [HEADER.map(cell).join(';')];
  for (const d of rows) {
    lines.push(
      [
        d.numero ?? '',
        d.date_emission ?? '',
        d.date_validite ?? '',
        csvClientName(clients.get(d.client_id)),
        d.titre ?? '',
        amount(d.sous_total_ht),
        amount(d.total_ttc),
        statutLabel(d.statut),
      ]
        .map((v) => cell(String(v)))
        .join(';'),
    );
  }
  return `\uFEFF${lines.join('\n')}`;
}

export function downloadCsv(text: string, fileName: string): void {
  const blob = new Blob([text], { type: 'text/csv;charset=utf-8;' });
  const url = URL.createObjectURL(blob);
  const a = document.createElement('a');
  a.href = url;
  a.download = fileName;
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}
