// The support sheet of the chosen account: what it holds, what looks wrong,
// and the corrections support may make.
import type { ReactNode } from 'react';
import { formatDate, formatEuro } from '../core/format';
import { AuditEntry } from './AuditJournal';
import { CounterReset } from './CounterReset';
import { BackToDraftButton, InvoiceSearch } from './InvoiceReview';
import { Figure, Section, bodyCell, emptyText, headCell, smallButton, tableClass } from './parts';
import { ProfileEditor } from './ProfileEditor';
import { accountHistory, accountName, adviceFor, recentDocuments } from './rules';
import type { SheetDocument } from './types';
import type { OperatorConsole } from './useOperatorConsole';

function Block({ title, children }: { title: string; children: ReactNode }) {
  return (
    <div className="rounded-lg border border-line p-4">
      <h4 className="mb-2 text-sm font-semibold text-ink">{title}</h4>
      {children}
    </div>
  );
}

function DocumentsTable({ docs, empty, action }: { docs: SheetDocument[]; empty: string; action?: (d: SheetDocument) => ReactNode }) {
  if (docs.length === 0) return <p className={emptyText}>{empty}</p>;
  return (
    <div className="overflow-x-auto">
      <table className={tableClass}>
        <thead>
          <tr>
            <th className={headCell}>Numero</th>
            <th className={headCell}>Client</th>
            <th className={headCell}>Statut</th>
            <th className={`${headCell} text-right`}>Total</th>
            {action && <th className={headCell}>Action</th>}
          </tr>
        </thead>
        <tbody>
          {docs.map((d) => (
            <tr key={d.id}>
              <td className={bodyCell}>
                <p className="font-medium">{d.numero}</p>
                <p className="text-xs text-muted">{d.titre}</p>
              </td>
              <td className={bodyCell}>{d.client_nom || '-'}</td>
              <td className={`${bodyCell} font-mono text-xs`}>{d.statut}</td>
              <td className={`${bodyCell} whitespace-nowrap text-right`}>{formatEuro(d.total_ttc)}</td>
              {action && <td className={bodyCell}>{action(d)}</td>}
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}

export function SupportSheetSection({ c }: { c: OperatorConsole }) {
  const account = c.selected;
  if (!account)
    return (
      <div className="rounded-xl border-2 border-dashed border-line p-6 text-center text-sm text-muted">
        Choisis un compte avec Ouvrir SAV pour voir sa fiche et ses corrections.
      </div>
    );
  const sheet = c.sheet;
  const history = accountHistory(c.audit, account.id);
  const fromSheet = c.reviewed && sheet?.dernieres_factures.some((f) => f.id === c.reviewed?.id) ? c.reviewed : null;

  return (
    <Section title="Fiche SAV utilisateur">
      <div className="mb-4">
        <p className="break-all text-lg font-semibold text-ink">{account.email}</p>
        <p className="text-sm text-muted">
          {accountName(account)} | {account.siret || 'SIRET non renseigne'}
        </p>
      </div>
      {!sheet ? (
        <p className={emptyText}>{c.sheetLoading ? 'Chargement de la fiche SAV...' : ''}</p>
      ) : (
        <div className="space-y-4">
          <div className="grid gap-3 sm:grid-cols-2 lg:grid-cols-4">
            <Figure label="Compteurs" value={sheet.compteurs.length} />
            <Figure label="Devis recents" value={sheet.derniers_devis.length} />
            <Figure label="Factures recentes" value={sheet.dernieres_factures.length} />
            <Figure label="Alertes" value={sheet.problemes.length} />
          </div>
          <Block title="Problemes detectes">
            {sheet.problemes.length === 0 ? (
              <p className={emptyText}>-</p>
            ) : (
              <ul className="space-y-2">
                {sheet.problemes.map((p, i) => (
                  <li key={i} className="rounded-lg border border-amber-200 bg-amber-50 p-2 text-sm text-amber-900 dark:border-amber-800 dark:bg-amber-950/40 dark:text-amber-100">
                    <p className="font-semibold">{p.titre}</p>
                    <p className="text-xs">{p.detail}</p>
                  </li>
                ))}
              </ul>
            )}
          </Block>
          <Block title="Factures visibles">
            <DocumentsTable
              docs={sheet.dernieres_factures}
              empty="Aucune facture sur ce compte."
              action={(d) =>
                c.reviewed?.id === d.id ? (
                  <span className="text-xs font-semibold text-primary-600">Selectionnee</span>
                ) : (
                  <button
                    type="button"
                    className={smallButton}
                    disabled={c.busy !== null}
                    onClick={() => {
                      c.setReviewed({ ...d, client_email: null, ...adviceFor(d.statut) });
                      c.setError('');
                      c.setSuccess(`Facture ${d.numero} selectionnee pour examen SAV.`);
                    }}
                  >
                    Examiner
                  </button>
                )
              }
            />
            {fromSheet && (
              <div className="mt-3 rounded-lg border border-amber-200 bg-amber-50 p-3 text-sm text-amber-900 dark:border-amber-800 dark:bg-amber-950/40 dark:text-amber-100" data-testid="advice">
                <p className="font-semibold">
                  {fromSheet.numero} - {fromSheet.action_recommandee}
                </p>
                <p className="mt-1">{fromSheet.raison}</p>
                <div className="mt-2">
                  <BackToDraftButton c={c} invoice={fromSheet} />
                </div>
              </div>
            )}
          </Block>
          <Block title="Devis visibles">
            <DocumentsTable docs={sheet.derniers_devis} empty="Aucun devis sur ce compte." />
          </Block>
          <div className="grid gap-4 lg:grid-cols-2">
            <Block title="Clients visibles">
              {sheet.clients.length === 0 ? (
                <p className={emptyText}>Aucun client sur ce compte.</p>
              ) : (
                <ul className="max-h-64 space-y-1 overflow-y-auto text-sm">
                  {sheet.clients.map((cl) => (
                    <li key={cl.id} className="border-b border-line py-1">
                      <p className="font-medium text-ink">{cl.entreprise || cl.nom}</p>
                      <p className="text-xs text-muted">
                        {cl.email || 'Email non renseigne'} | {cl.ville || 'Ville non renseignee'}
                      </p>
                    </li>
                  ))}
                </ul>
              )}
            </Block>
            <Block title="Chantiers visibles">
              {sheet.chantiers.length === 0 ? (
                <p className={emptyText}>Aucun chantier sur ce compte.</p>
              ) : (
                <ul className="max-h-64 space-y-1 overflow-y-auto text-sm">
                  {sheet.chantiers.map((ch) => (
                    <li key={ch.id} className="border-b border-line py-1">
                      <p className="font-medium text-ink">{ch.nom}</p>
                      <p className="text-xs text-muted">
                        <span className="font-mono">{ch.statut}</span> | {ch.client_nom || 'Client non renseigne'}
                      </p>
                    </li>
                  ))}
                </ul>
              )}
            </Block>
          </div>
          <Block title="Parametres utilisateur">
            <ProfileEditor c={c} />
          </Block>
          <div className="grid gap-4 lg:grid-cols-2">
            <Block title="Documents recents">
              <ul className="space-y-1 text-sm">
                {recentDocuments(sheet).map((d) => (
                  <li key={d.id} className="border-b border-line py-1">
                    <p className="flex justify-between gap-2">
                      <span className="font-medium text-ink">
                        {d.numero} - {d.titre ?? ''}
                      </span>
                      <span className="font-mono text-xs text-muted">{d.statut}</span>
                    </p>
                    <p className="text-xs text-muted">
                      {d.client_nom || 'Client non renseigne'} | {formatEuro(d.total_ttc)} | {formatDate(d.date_emission)}
                    </p>
                  </li>
                ))}
              </ul>
            </Block>
            <Block title="Compteurs actuels">
              <ul className="space-y-1 text-sm">
                {sheet.compteurs.map((k) => (
                  <li key={k.cle} className="flex justify-between border-b border-line py-1">
                    <span className="font-mono text-ink">{k.cle}</span>
                    <span className="font-semibold text-ink">{k.valeur}</span>
                  </li>
                ))}
              </ul>
            </Block>
          </div>
          <Block title={`Historique SAV de ce compte (${history.length})`}>
            {history.length === 0 ? (
              <p className={emptyText}>Aucune action SAV auditee pour ce compte dans les derniers journaux charges.</p>
            ) : (
              <ul className="max-h-80 space-y-2 overflow-y-auto">
                {history.map((r) => (
                  <AuditEntry key={r.id} row={r} target="history" />
                ))}
              </ul>
            )}
          </Block>
          <div className="grid gap-4 lg:grid-cols-2">
            <Block title="Factures de cet utilisateur">
              <InvoiceSearch c={c} />
            </Block>
            <Block title="Compteurs de cet utilisateur">
              <CounterReset c={c} />
            </Block>
          </div>
        </div>
      )}
    </Section>
  );
}
