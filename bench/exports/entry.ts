// What the exports bench times, bundled from the interface's own modules.
export { journalCsv } from '../../ui/settings/exports/journal';
export { fecAccounts, fecFileText, fecInvoices, fecRows } from '../../ui/settings/exports/fec';
export { computeDocumentTotals, computeLineTotals } from '../../ui/core/lines';
