// The diagnostic page: whether the loaded records hang together, a reload from
// the backend, and the local error log handed to support. It repairs nothing.
import { useEffect, useMemo, useState, type ReactNode } from 'react';
import { AlertTriangle, CheckCircle2, ClipboardCopy, FileText, Lock, RefreshCw, ShieldAlert, ShieldCheck, Trash2 } from 'lucide-react';
import { dbGetChantiers } from '../core/dbChantiers';
import { dbGetClients } from '../core/dbClients';
import { dbGetDevis } from '../core/dbDevis';
import { dbGetFactures } from '../core/dbFactures';
import { dbGetProduits } from '../core/dbProduits';
import { formatEuro } from '../core/format';
import { displayNumber } from '../core/drafts';
import { errorText } from '../kit/errors';
import { secondaryButton } from '../kit/styles';
import { clearErrorLog, copyForSupport, errorLogText, readErrorLog } from '../frame/errorLog';
import { useAppStore } from '../frame/store';
import { dataStateLabel, invoiceUnderAnalysis, runDiagnostics, type DiagnosticLevel } from './diagnostics';

const LEVEL_STYLE: Record<DiagnosticLevel, string> = {
  ok: 'border-green-200 bg-green-50 text-green-800 dark:border-green-900 dark:bg-green-950/50 dark:text-green-200',
  warning: 'border-amber-200 bg-amber-50 text-amber-800 dark:border-amber-900 dark:bg-amber-950/50 dark:text-amber-200',
  error: 'border-red-200 bg-red-50 text-red-800 dark:border-red-900 dark:bg-red-950/50 dark:text-red-200',
};

function Counter({ label, value, icon }: { label: string; value: ReactNode; icon: ReactNode }) {
  return (
    <div className="flex items-center gap-3 rounded-xl border border-line bg-surface p-4">
      {icon}
      <div>
        <p className="text-xs font-medium text-muted">{label}</p>
        <p className="text-xl font-semibold text-ink" data-testid={`counter-${label}`}>
          {value}
        </p>
      </div>
    </div>
  );
}

function Box({ title, icon, children }: { title: string; icon: ReactNode; children: ReactNode }) {
  return (
    <section className="rounded-lg border border-line bg-app p-4">
      <h4 className="flex items-center gap-2 text-sm font-semibold text-ink">
        {icon}
        {title}
      </h4>
      <div className="mt-2 text-sm text-muted">{children}</div>
    </section>
  );
}

export default function MaintenancePage() {
  const clients = useAppStore((s) => s.clients);
  const devis = useAppStore((s) => s.devis);
  const factures = useAppStore((s) => s.factures);
  const chantiers = useAppStore((s) => s.chantiers);
  const items = useMemo(() => runDiagnostics({ clients, devis, factures, chantiers }), [clients, devis, factures, chantiers]);
  const candidate = useMemo(() => invoiceUnderAnalysis(factures), [factures]);
  const errors = items.filter((i) => i.level === 'error').length;
  const warnings = items.filter((i) => i.level === 'warning').length;

  const [reloading, setReloading] = useState(false);
  const [notice, setNotice] = useState<string | null>(null);
  const [hasLog, setHasLog] = useState(() => readErrorLog().length > 0);
  const [copied, setCopied] = useState(false);

  useEffect(() => {
    if (!copied) return;
    const t = setTimeout(() => setCopied(false), 2500);
    return () => clearTimeout(t);
  }, [copied]);

  const reload = async () => {
    if (reloading) return;
    setReloading(true);
    try {
      const [c, d, f, ch, p] = await Promise.all([dbGetClients(), dbGetDevis(), dbGetFactures(), dbGetChantiers(), dbGetProduits()]);
      const s = useAppStore.getState();
      s.setClients(c);
      s.setDevis(d);
      s.setFactures(f);
      s.setChantiers(ch);
      s.setProduits(p);
      setNotice('Donnees rechargees depuis Supabase.');
    } catch (e) {
      window.alert(`Erreur rechargement : ${errorText(e)}`);
    } finally {
      setReloading(false);
      setHasLog(readErrorLog().length > 0);
    }
  };

  const copyLog = async () => {
    if (await copyForSupport(errorLogText(readErrorLog()))) setCopied(true);
  };

  const clearLog = () => {
    clearErrorLog();
    setHasLog(false);
    setNotice("Diagnostics d'erreur locaux effaces.");
  };

  return (
    <div className="mx-auto max-w-5xl space-y-5">
      <div className="grid gap-3 sm:grid-cols-3">
        <Counter
          label="Etat donnees"
          value={dataStateLabel(items)}
          icon={errors === 0 ? <ShieldCheck className="h-8 w-8 text-green-600" aria-hidden="true" /> : <ShieldAlert className="h-8 w-8 text-red-600" aria-hidden="true" />}
        />
        <Counter
          label="Points a verifier"
          value={warnings}
          icon={<AlertTriangle className={`h-8 w-8 ${warnings > 0 ? 'text-amber-500' : 'text-muted'}`} aria-hidden="true" />}
        />
        <Counter label="Documents" value={devis.length + factures.length} icon={<FileText className="h-8 w-8 text-primary-500" aria-hidden="true" />} />
      </div>

      {notice && (
        <p role="status" className="text-sm font-medium text-green-700 dark:text-green-400">
          {notice}
        </p>
      )}

      <section className="rounded-xl border border-line bg-surface p-5">
        <div className="flex flex-wrap items-center justify-between gap-3">
          <h3 className="text-base font-semibold text-ink">Diagnostic SAV</h3>
          <button type="button" className={secondaryButton} disabled={reloading} onClick={() => void reload()}>
            <RefreshCw className={`h-4 w-4 ${reloading ? 'animate-spin' : ''}`} aria-hidden="true" />
            Recharger les donnees Supabase
          </button>
        </div>
        <div className="mt-4 grid gap-3 md:grid-cols-3">
          <Box title="Corrections verrouillees" icon={<Lock className="h-4 w-4 text-muted" aria-hidden="true" />}>
            Les corrections comptables sensibles ne sont pas executees depuis l'application installee. Elles doivent passer par un back-office
            administrateur serveur avec journal d'audit.
          </Box>
          <Box title="Dernier diagnostic d'erreur" icon={<ClipboardCopy className="h-4 w-4 text-muted" aria-hidden="true" />}>
            {hasLog ? (
              <>
                <p>Un diagnostic local est disponible. Copiez-le avant de contacter le support.</p>
                <div className="mt-3 flex gap-2">
                  <button type="button" className={secondaryButton} onClick={() => void copyLog()}>
                    <ClipboardCopy className="h-4 w-4" aria-hidden="true" />
                    {copied ? 'Copie' : 'Copier'}
                  </button>
                  <button type="button" className={secondaryButton} onClick={clearLog}>
                    <Trash2 className="h-4 w-4" aria-hidden="true" />
                    Effacer
                  </button>
                </div>
              </>
            ) : (
              <p>Aucune erreur locale recente enregistree.</p>
            )}
          </Box>
          <Box title="Derniere facture potentiellement a analyser" icon={<FileText className="h-4 w-4 text-muted" aria-hidden="true" />}>
            {candidate ? (
              <div data-testid="invoice-under-analysis">
                <p className="font-semibold text-ink">{displayNumber(candidate.numero)}</p>
                <p>{candidate.titre}</p>
                <p>
                  {formatEuro(candidate.total_ttc)} · {candidate.statut}
                </p>
              </div>
            ) : (
              <p>Aucune facture ne peut etre repassee en brouillon.</p>
            )}
          </Box>
        </div>
      </section>

      <section className="rounded-xl border border-line bg-surface p-5">
        <h3 className="text-base font-semibold text-ink">Diagnostic</h3>
        <ul className="mt-3 space-y-2" data-testid="diagnostic-list">
          {items.map((i) => (
            <li key={i.id} data-level={i.level} className={`flex items-start gap-3 rounded-lg border px-4 py-3 ${LEVEL_STYLE[i.level]}`}>
              {i.level === 'ok' ? (
                <CheckCircle2 className="mt-0.5 h-5 w-5 shrink-0" aria-hidden="true" />
              ) : (
                <AlertTriangle className="mt-0.5 h-5 w-5 shrink-0" aria-hidden="true" />
              )}
              <div>
                <p className="text-sm font-semibold">{i.title}</p>
                <p className="text-sm">{i.detail}</p>
              </div>
            </li>
          ))}
        </ul>
      </section>
    </div>
  );
}
