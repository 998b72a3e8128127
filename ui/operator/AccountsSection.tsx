// The accounts of the service, searchable, each with its way into support.
import { useMemo, useState } from 'react';
import { formatEuro } from '../core/format';
import { fieldInput } from '../kit';
import { Section, bodyCell, emptyText, headCell, label, smallPrimary, tableClass } from './parts';
import { accountName, filterAccounts, formatDateTime } from './rules';
import type { OperatorConsole } from './useOperatorConsole';

export function AccountsSection({ c }: { c: OperatorConsole }) {
  const [term, setTerm] = useState('');
  const shown = useMemo(() => filterAccounts(c.accounts, term), [c.accounts, term]);
  return (
    <Section title="Comptes clients">
      <p className="mb-3 text-sm text-muted">Liste issue de la RPC admin_list_users.</p>
      <input
        className={`${fieldInput} mb-3`}
        type="search"
        placeholder="Rechercher email, entreprise, SIRET..."
        aria-label="Rechercher email, entreprise, SIRET..."
        value={term}
        onChange={(e) => setTerm(e.target.value)}
      />
      {c.loading && c.accounts.length === 0 ? (
        <p className={emptyText}>Chargement...</p>
      ) : shown.length === 0 ? (
        <p className={emptyText}>Aucun compte trouve. Clique sur Tester RPC pour verifier si Supabase repond correctement.</p>
      ) : (
        <div className="overflow-x-auto">
          <table className={tableClass}>
            <thead>
              <tr>
                <th className={headCell}>Compte</th>
                <th className={headCell}>Version</th>
                <th className={`${headCell} text-right`}>Clients</th>
                <th className={`${headCell} text-right`}>Factures payees</th>
                <th className={`${headCell} text-right`}>CA</th>
                <th className={headCell}>Actions</th>
              </tr>
            </thead>
            <tbody>
              {shown.map((a) => (
                <tr key={a.id} data-testid="account-row" className={c.selected?.id === a.id ? 'bg-primary-50/40 dark:bg-primary-900/20' : undefined}>
                  <td className={bodyCell}>
                    <p className="break-all font-medium">{a.email}</p>
                    <p className="text-xs text-muted">{accountName(a)}</p>
                  </td>
                  <td className={bodyCell}>
                    <p>{a.app_version ? `v${a.app_version}` : '-'}</p>
                    <p className="text-xs text-muted">{formatDateTime(a.app_last_seen_at) ?? 'Jamais vue'}</p>
                  </td>
                  <td className={`${bodyCell} text-right`}>{a.nb_clients}</td>
                  <td className={`${bodyCell} text-right`}>{a.nb_factures_payees}</td>
                  <td className={`${bodyCell} whitespace-nowrap text-right`}>{formatEuro(a.ca_total)}</td>
                  <td className={bodyCell}>
                    <button type="button" className={smallPrimary} disabled={c.busy !== null} onClick={() => c.openAccount(a)}>
                      {label(c.busy, `open:${a.id}`, 'Ouvrir SAV')}
                    </button>
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      )}
    </Section>
  );
}
