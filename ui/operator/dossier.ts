// What the operator hands over: the diagnostic text for the support log and
// the control file of the software.
import { caEncaisse } from './rules';
import { COMPLIANCE } from './texts';
import type { AccountRow, AuditRow, RpcCheck, SupportSheet } from './types';

export function diagnosticText(input: {
  operatorEmail: string | null;
  accounts: readonly AccountRow[];
  audit: readonly AuditRow[];
  error: string;
  checks: readonly RpcCheck[];
}): string {
  return [
    'Diagnostic admin Brelane',
    `admin: ${input.operatorEmail || '-'}`,
    `comptes_total: ${input.accounts.length}`,
    `audit_lignes: ${input.audit.length}`,
    input.error ? `erreur: ${input.error}` : 'erreur: aucune',
    ...input.checks.map((c) => `${c.name}: ${c.ok ? 'OK' : 'ERREUR'} - ${c.text}`),
  ].join('\n');
}

const ACCOUNT_COLUMNS = [
  'id',
  'email',
  'nom',
  'siret',
  'nb_clients',
  'nb_factures_payees',
  'ca_total',
  'app_version',
  'app_last_seen_at',
  'created_at',
] as const satisfies readonly (keyof AccountRow)[];

export const dossierFileName = (now: Date) => `brelane-dossier-controle-${now.toISOString().slice(0, 10)}.json`;

export function dossierControle(input: {
  now: Date;
  operatorEmail: string | null;
  accounts: readonly AccountRow[];
  audit: readonly AuditRow[];
  checks: readonly RpcCheck[];
  error: string;
  selected: AccountRow | null;
  sheet: SupportSheet | null;
}): string {
  const dossier = {
    type: 'brelane_dossier_controle_logiciel',
    exported_at: input.now.toISOString(),
    logiciel: { nom: 'Brelane', version: '0.1.0', editeur_admin: input.operatorEmail || null },
    garanties: COMPLIANCE.map((g) => ({ title: g.title, detail: g.detail })),
    etat_admin: {
      comptes_total: input.accounts.length,
      ca_encaisse_visible: caEncaisse(input.accounts),
      rpc_checks: input.checks,
      derniere_erreur: input.error || null,
    },
    // Every column present, null when the row lacks it.
    comptes: input.accounts.map((a) =>
      Object.fromEntries(ACCOUNT_COLUMNS.map((k) => [k, a[k] ?? null])),
    ),
    audit_admin: input.audit,
    utilisateur_sav_selectionne: input.selected
      ? { id: input.selected.id, email: input.selected.email, nom: input.selected.nom, support_overview: input.sheet }
      : null,
  };
  return JSON.stringify(dossier, null, 2);
}

export interface RpcProbes {
  listUsers: () => Promise<unknown[]>;
  auditLog: (limit: number) => Promise<unknown[]>;
  listAdmins: () => Promise<unknown[]>;
}

/** Calls the three reads one after the other; one failing does not stop the others. */
export async function runRpcChecks(probes: RpcProbes, describe: (e: unknown) => string): Promise<RpcCheck[]> {
  const steps: [string, () => Promise<unknown[]>, (n: number) => string][] = [
    ['admin_list_users', probes.listUsers, (n) => `${n} compte(s) retourne(s).`],
    ['admin_get_audit_log', () => probes.auditLog(5), (n) => `${n} ligne(s) d'audit retournee(s).`],
    ['admin_list_admins', probes.listAdmins, (n) => `${n} administrateur(s) retourne(s).`],
  ];
  const out: RpcCheck[] = [];
  for (const [name, probe, said] of steps) {
    try {
      out.push({ name, ok: true, text: said((await probe()).length) });
    } catch (e) {
      out.push({ name, ok: false, text: describe(e) });
    }
  }
  return out;
}

export const RPC_CHECKS_PASSED = 'Tests RPC reussis. Les fonctions admin repondent correctement.';
export const failedChecks = (checks: readonly RpcCheck[]) =>
  checks.filter((c) => !c.ok).map((c) => `${c.name} : ${c.text}`).join('\n');
