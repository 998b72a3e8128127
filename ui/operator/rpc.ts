// The operator functions of the backend. Each one checks the caller against the
// administrators table itself: nothing here grants a right.
import { getSupabase } from '../core/backend';
import type { AccountRow, AuditRow, OperatorRole, OperatorRow, ReviewedInvoice, SupportSheet } from './types';

interface BackendError {
  message?: unknown;
  details?: unknown;
  hint?: unknown;
  code?: unknown;
}

/** "{function} : {message | details | hint | code}", with the parts that are present. */
export function rpcFailure(fn: string, error: BackendError): Error {
  const parts = [error.message, error.details, error.hint, error.code].filter(
    (p): p is string => typeof p === 'string' && p.trim() !== '',
  );
  return new Error(`${fn} : ${parts.join(' | ')}`);
}

async function call<T>(fn: string, params?: Record<string, unknown>): Promise<T> {
  let answer: { data: unknown; error: BackendError | null };
  try {
    answer = await getSupabase().rpc(fn, params);
  } catch (e) {
    throw rpcFailure(fn, { message: e instanceof Error ? e.message : String(e) });
  }
  if (answer.error) throw rpcFailure(fn, answer.error);
  return answer.data as T;
}

export const adminListUsers = async () => (await call<AccountRow[] | null>('admin_list_users')) ?? [];
export const adminListAdmins = async () => (await call<OperatorRow[] | null>('admin_list_admins')) ?? [];
export const adminGetAuditLog = async (limit: number) =>
  (await call<AuditRow[] | null>('admin_get_audit_log', { p_limit: limit })) ?? [];
export const adminUpsertAdminUser = (email: string, role: OperatorRole) =>
  call<null>('admin_upsert_admin_user', { p_email: email, p_role: role });
export const adminToggleAdminUser = (email: string, actif: boolean) =>
  call<null>('admin_toggle_admin_user', { p_email: email, p_actif: actif });
export const adminGetUserSupport = (userId: string) => call<SupportSheet>('admin_get_user_support', { p_user_id: userId });
export const adminUpdateUserProfile = (userId: string, patch: Record<string, unknown>) =>
  call<null>('admin_update_user_profile', { p_user_id: userId, p_patch: patch });
export const adminSearchFactures = async (query: string, userId: string) =>
  (await call<ReviewedInvoice[] | null>('admin_search_factures', { p_query: query, p_user_id: userId })) ?? [];
export const adminRetourBrouillon = (factureId: string) =>
  call<{ numero: string; statut_avant: string }>('admin_retour_brouillon', { p_facture_id: factureId });
export const adminResetCompteur = (userId: string, cle: 'factures' | 'devis', valeur: number) =>
  call<{ cle: string; valeur_avant: number | null; valeur_apres: number }>('admin_reset_compteur', {
    p_user_id: userId,
    p_cle: cle,
    p_valeur: valeur,
  });
