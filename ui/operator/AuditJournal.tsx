// The journal of operator actions, newest first, and one row of it.
import { auditDetailLine, formatDateTime } from './rules';
import { Section, emptyText } from './parts';
import type { AuditRow } from './types';

export function AuditEntry({ row, target }: { row: AuditRow; target: 'journal' | 'history' }) {
  const when = formatDateTime(row.created_at) ?? '-';
  const who =
    target === 'journal'
      ? `${row.admin_email} | ${row.cible_table || '-'} | ${row.cible_id || '-'}`
      : `Admin : ${row.admin_email} | Cible : ${row.cible_table || '-'} ${row.cible_id ?? ''}`.trimEnd();
  return (
    <li className="rounded-lg border border-line bg-app p-3" data-testid="audit-row">
      <div className="flex flex-wrap items-center justify-between gap-2">
        <span className="font-mono text-sm font-semibold text-ink">{row.action}</span>
        <span className="text-xs text-muted">{when}</span>
      </div>
      <p className="mt-1 break-all text-xs text-muted">{who}</p>
      <p className="mt-1 break-all text-xs text-ink">{auditDetailLine(row.detail)}</p>
    </li>
  );
}

export function AuditJournal({ audit }: { audit: readonly AuditRow[] }) {
  return (
    <Section title="Journal d'audit">
      {audit.length === 0 ? (
        <p className={emptyText}>
          Aucun audit disponible pour le moment. Si les actions RPC echouent, execute la migration v6 mise a jour dans Supabase.
        </p>
      ) : (
        <ul className="max-h-[32rem] space-y-2 overflow-y-auto" aria-label="Journal d'audit">
          {audit.map((r) => (
            <AuditEntry key={r.id} row={r} target="journal" />
          ))}
        </ul>
      )}
    </Section>
  );
}
