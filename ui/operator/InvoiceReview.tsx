// Reviewing one invoice of the chosen account: finding it, the advice for it,
// and the audited way back to draft when the advice allows it.
import { formatEuro } from '../core/format';
import { fieldBox } from '../kit';
import { backToDraftDone, confirmBackToDraft } from './confirmations';
import { label, smallAmber, smallPrimary } from './parts';
import * as rpc from './rpc';
import { checkInvoiceQuery } from './rules';
import type { ReviewedInvoice } from './types';
import type { OperatorConsole } from './useOperatorConsole';

export function askBackToDraft(c: OperatorConsole) {
  const invoice = c.reviewed;
  if (!invoice) return c.refuse("Selectionne d'abord une facture dans les resultats.");
  if (!invoice.correction_autorisee) return c.refuse(invoice.raison);
  const account = c.selected;
  c.ask('draft', confirmBackToDraft(invoice.numero), async () => {
    const done = await rpc.adminRetourBrouillon(invoice.id);
    c.setReviewed(null);
    c.setResults([]);
    c.setQuery('');
    if (account) await c.readSheet(account);
    return backToDraftDone(done.numero, done.statut_avant);
  });
}

export function BackToDraftButton({ c, invoice }: { c: OperatorConsole; invoice: ReviewedInvoice }) {
  return (
    <button
      type="button"
      className={smallAmber}
      disabled={c.busy !== null || !invoice.correction_autorisee}
      onClick={() => askBackToDraft(c)}
    >
      {label(c.busy, 'draft', 'Repasser en brouillon')}
    </button>
  );
}

export function InvoiceSearch({ c }: { c: OperatorConsole }) {
  const account = c.selected;
  const search = () => {
    const checked = checkInvoiceQuery(account?.id ?? null, c.query);
    if (!checked.ok || !account) return c.refuse(checked.ok ? '' : checked.error);
    void c.runAction('search', async () => {
      const found = await rpc.adminSearchFactures(checked.value, account.id);
      c.setResults(found);
      c.setReviewed(null);
      if (found.length === 0) return 'Aucune facture trouvee pour cette recherche.';
    });
  };
  const picked = c.reviewed && c.results.some((r) => r.id === c.reviewed?.id) ? c.reviewed : null;
  return (
    <div className="space-y-3">
      <p className="text-sm text-muted">Recherche limitee a ce compte. Une facture payee ou annulee doit passer par un avoir.</p>
      <div className="flex flex-wrap gap-2">
        <input
          className={`${fieldBox} min-w-[14rem] flex-1`}
          placeholder="Numero facture ou nom client"
          aria-label="Numero facture ou nom client"
          value={c.query}
          onChange={(e) => c.setQuery(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === 'Enter') {
              e.preventDefault();
              if (c.busy === null) search();
            }
          }}
        />
        <button type="button" className={smallPrimary} disabled={c.busy !== null} onClick={search}>
          {label(c.busy, 'search', 'Chercher')}
        </button>
      </div>
      {c.results.length > 0 && (
        <ul className="space-y-2" aria-label="Resultats de recherche">
          {c.results.map((r) => (
            <li key={r.id}>
              <button
                type="button"
                aria-pressed={picked?.id === r.id}
                className={`w-full rounded-lg border p-3 text-left text-sm ${
                  picked?.id === r.id ? 'border-primary-500 bg-primary-50/40 dark:bg-primary-900/20' : 'border-line bg-app hover:border-primary-300'
                }`}
                onClick={() => c.setReviewed(r)}
              >
                <span className="flex flex-wrap justify-between gap-2">
                  <span className="font-semibold text-ink">
                    {r.numero} - {r.titre ?? ''}
                  </span>
                  <span className="font-mono text-xs text-muted">{r.statut}</span>
                </span>
                <span className="block text-xs text-muted">
                  {r.client_nom || 'Client sans nom'} | {r.client_email || account?.email}
                </span>
                <span className="block text-xs text-muted">
                  {formatEuro(r.total_ttc)} | {r.raison}
                </span>
              </button>
            </li>
          ))}
        </ul>
      )}
      {picked && (
        <div className="rounded-lg border border-amber-200 bg-amber-50 p-3 text-sm text-amber-900 dark:border-amber-800 dark:bg-amber-950/40 dark:text-amber-100">
          <p className="font-semibold">Action recommandee : {picked.action_recommandee}</p>
          <p className="mt-1">{picked.raison}</p>
          <div className="mt-2">
            <BackToDraftButton c={c} invoice={picked} />
          </div>
        </div>
      )}
    </div>
  );
}
