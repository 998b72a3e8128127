import { describe, expect, it } from 'vitest';
import { diagnosticText, dossierControle, dossierFileName, failedChecks, runRpcChecks } from './dossier';
import { rpcFailure } from './rpc';
import type { AccountRow } from './types';

describe('Tester RPC', () => {
  it('one failing function does not stop the other two', async () => {
    const calls: string[] = [];
    const checks = await runRpcChecks(
      {
        listUsers: async () => (calls.push('users'), [{}, {}]),
        auditLog: async (limit) => {
          calls.push(`audit ${limit}`);
          throw new Error('admin_get_audit_log : fonction introuvable | 42883');
        },
        listAdmins: async () => (calls.push('admins'), [{}]),
      },
      (e) => (e as Error).message,
    );
    expect(calls).toEqual(['users', 'audit 5', 'admins']);
    expect(checks).toEqual([
      { name: 'admin_list_users', ok: true, text: '2 compte(s) retourne(s).' },
      { name: 'admin_get_audit_log', ok: false, text: 'admin_get_audit_log : fonction introuvable | 42883' },
      { name: 'admin_list_admins', ok: true, text: '1 administrateur(s) retourne(s).' },
    ]);
    expect(failedChecks(checks)).toBe('admin_get_audit_log : admin_get_audit_log : fonction introuvable | 42883');
  });
});

it('a backend failure names its function and joins the parts present', () => {
  expect(rpcFailure('admin_retour_brouillon', { message: 'Facture introuvable.', details: null, hint: '', code: 'P0002' }).message).toBe(
    'admin_retour_brouillon : Facture introuvable. | P0002',
  );
});

describe('diagnostic and control file', () => {
  const accounts = [
    { id: 'u1', email: 'a@x.fr', nom: 'A', siret: null, nb_clients: 1, nb_factures_payees: 2, ca_total: 100.5 },
    { id: 'u2', email: 'b@x.fr', nom: null, siret: null, nb_clients: 0, nb_factures_payees: 1, ca_total: 20 },
  ] as AccountRow[];
  const checks = [{ name: 'admin_list_users', ok: false, text: 'boom' }];

  it('copies the diagnostic lines', () => {
    expect(diagnosticText({ operatorEmail: null, accounts, audit: [], error: '', checks }).split('\n')).toEqual([
      'Diagnostic admin Brelane',
      'admin: -',
      'comptes_total: 2',
      'audit_lignes: 0',
      'erreur: aucune',
      'admin_list_users: ERREUR - boom',
    ]);
  });

  it('writes the control file with the visible takings and the chosen account', () => {
    const now = new Date('2026-03-31T23:30:00Z');
    const text = dossierControle({ now, operatorEmail: 'moi@brelane.fr', accounts, audit: [], checks, error: 'x', selected: accounts[0]!, sheet: null });
    expect(text).toContain('\n  "type"');
    const dossier = JSON.parse(text);
    expect(dossier).toMatchObject({
      type: 'brelane_dossier_controle_logiciel',
      exported_at: '2026-03-31T23:30:00.000Z',
      logiciel: { nom: 'Brelane', version: '0.1.0', editeur_admin: 'moi@brelane.fr' },
      etat_admin: { comptes_total: 2, ca_encaisse_visible: 120.5, rpc_checks: checks, derniere_erreur: 'x' },
      utilisateur_sav_selectionne: { id: 'u1', email: 'a@x.fr', nom: 'A', support_overview: null },
    });
    expect(dossier.garanties).toHaveLength(4);
    expect(dossier.comptes[1]).toMatchObject({ id: 'u2', nom: null, app_last_seen_at: null, ca_total: 20 });
    expect(dossierFileName(now)).toBe('brelane-dossier-controle-2026-03-31.json');
  });
});
