// The operators' back office. The page only shows what the backend answers:
// every operator function checks the caller itself.
import { ClipboardCopy, FileDown, RefreshCw, ShieldCheck, Stethoscope } from 'lucide-react';
import { formatEuro } from '../core/format';
import { useAuth } from '../frame/auth';
import { ConfirmActionModal, errorText } from '../kit';
import { downloadBlob } from '../output/saving';
import { AccountsSection } from './AccountsSection';
import { AuditJournal } from './AuditJournal';
import { diagnosticText, dossierControle, dossierFileName, failedChecks, RPC_CHECKS_PASSED, runRpcChecks } from './dossier';
import { Checklist, Compliance, RpcDiagnostic, SupportGuide } from './FixedBlocks';
import { OperatorsSection } from './OperatorsSection';
import { Figure, label, smallButton } from './parts';
import * as rpc from './rpc';
import { caEncaisse } from './rules';
import { SupportSheetSection } from './SupportSheetSection';
import { MIGRATION_HINT } from './texts';
import { useOperatorConsole, type OperatorConsole } from './useOperatorConsole';

function Header({ c, operatorEmail }: { c: OperatorConsole; operatorEmail: string | null }) {
  const testRpc = () =>
    c.runAction('test', async () => {
      const checks = await runRpcChecks(
        { listUsers: rpc.adminListUsers, auditLog: rpc.adminGetAuditLog, listAdmins: rpc.adminListAdmins },
        errorText,
      );
      c.setChecks(checks);
      const failed = failedChecks(checks);
      if (failed) throw new Error(failed);
      return RPC_CHECKS_PASSED;
    });
  const copy = async () => {
    const text = diagnosticText({ operatorEmail, accounts: c.accounts, audit: c.audit, error: c.error, checks: c.checks ?? [] });
    try {
      await navigator.clipboard.writeText(text);
      c.setSuccess('Diagnostic copie. Tu peux le coller dans ton suivi SAV.');
    } catch (e) {
      c.refuse(`Erreur : ${errorText(e)}`);
    }
  };
  const exportDossier = () => {
    const now = new Date();
    const json = dossierControle({
      now,
      operatorEmail,
      accounts: c.accounts,
      audit: c.audit,
      checks: c.checks ?? [],
      error: c.error,
      selected: c.selected,
      sheet: c.sheet,
    });
    downloadBlob(new Blob([json], { type: 'application/json;charset=utf-8' }), dossierFileName(now));
    c.setSuccess('Dossier controle logiciel exporte.');
  };
  return (
    <div className="flex flex-wrap items-start justify-between gap-3">
      <div className="flex items-center gap-3">
        <ShieldCheck className="h-7 w-7 text-primary-500" aria-hidden="true" />
        <div>
          <h2 className="text-2xl font-semibold text-ink">Back-office admin</h2>
          <p className="text-sm text-muted">Actions SAV executees cote Supabase, avec verification serveur et audit.</p>
        </div>
      </div>
      <div className="flex flex-wrap gap-2">
        <button type="button" className={smallButton} onClick={exportDossier}>
          <FileDown className="mr-1 h-4 w-4" aria-hidden="true" />
          Dossier controle
        </button>
        <button type="button" className={smallButton} onClick={() => void copy()}>
          <ClipboardCopy className="mr-1 h-4 w-4" aria-hidden="true" />
          Copier diagnostic
        </button>
        <button type="button" className={smallButton} disabled={c.busy !== null} onClick={() => void testRpc()}>
          <Stethoscope className="mr-1 h-4 w-4" aria-hidden="true" />
          {label(c.busy, 'test', 'Tester RPC')}
        </button>
        <button type="button" className={smallButton} disabled={c.loading || c.busy !== null} onClick={() => void c.refresh()}>
          <RefreshCw className="mr-1 h-4 w-4" aria-hidden="true" />
          Actualiser
        </button>
      </div>
    </div>
  );
}

// Kept in sight while the operator works further down the page.
function Messages({ c }: { c: OperatorConsole }) {
  if (c.error === '' && c.success === '') return null;
  return (
    <div className="sticky -top-4 z-20 space-y-2 md:-top-6">
      {c.error !== '' && (
        <div role="alert" className="rounded-lg border border-red-200 bg-red-50 p-4 text-sm text-red-800 dark:border-red-800 shadow-sm dark:bg-red-950 dark:text-red-200">
          <p className="font-semibold">Erreur RPC admin</p>
          <p className="mt-1 whitespace-pre-line break-words" data-testid="admin-error">
            {c.error}
          </p>
          <p className="mt-2 text-xs">{MIGRATION_HINT}</p>
        </div>
      )}
      {c.success !== '' && (
        <div role="status" data-testid="admin-success" className="rounded-lg border border-green-200 bg-green-50 p-4 text-sm text-green-800 dark:border-green-800 shadow-sm dark:bg-green-950 dark:text-green-200">
          {c.success}
        </div>
      )}
    </div>
  );
}

function Console({ operatorEmail }: { operatorEmail: string | null }) {
  const c = useOperatorConsole();
  return (
    <div className="mx-auto max-w-7xl space-y-4">
      <Header c={c} operatorEmail={operatorEmail} />
      <Messages c={c} />
      <Checklist />
      {c.checks && <RpcDiagnostic checks={c.checks} />}
      <div className="grid gap-3 sm:grid-cols-2">
        <Figure label="Comptes total" value={c.accounts.length} />
        <Figure label="CA encaisse" value={formatEuro(caEncaisse(c.accounts))} />
      </div>
      <Compliance />
      <OperatorsSection c={c} selfEmail={operatorEmail} />
      <SupportGuide />
      <AccountsSection c={c} />
      <SupportSheetSection c={c} />
      <AuditJournal audit={c.audit} />
      {c.pending && (
        <ConfirmActionModal
          variant="warning"
          title={c.pending.title}
          message={c.pending.message}
          details={c.pending.details}
          confirmLabel={c.pending.confirmLabel}
          loading={c.busy !== null}
          onConfirm={() => void c.confirmPending()}
          onClose={c.cancelPending}
        />
      )}
    </div>
  );
}

export default function AdminPage() {
  const { isAdmin, user } = useAuth();
  if (!isAdmin)
    return (
      <section className="mx-auto max-w-xl rounded-xl border border-line bg-surface p-6 text-center">
        <h2 className="text-xl font-semibold text-ink">Acces refuse</h2>
        <p className="mt-2 text-sm text-muted">Cette page est reservee a l'administrateur Brelane.</p>
      </section>
    );
  return <Console operatorEmail={user?.email ?? null} />;
}
