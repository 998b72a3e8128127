// The rows the operator functions answer.
export interface AccountRow {
  id: string;
  email: string;
  nom: string | null;
  siret: string | null;
  nb_clients: number;
  nb_factures_payees: number;
  ca_total: number;
  app_version: string | null;
  app_last_seen_at: string | null;
  created_at: string | null;
}

export type OperatorRole = 'support' | 'owner';

export interface OperatorRow {
  email: string;
  role: OperatorRole;
  actif: boolean;
}

export interface AuditRow {
  id: string;
  action: string;
  created_at: string;
  admin_email: string;
  cible_table: string | null;
  cible_id: string | null;
  detail: Record<string, unknown> | null;
}

export interface SheetDocument {
  id: string;
  numero: string;
  titre: string | null;
  client_nom: string | null;
  statut: string;
  total_ttc: number | null;
  date_emission: string | null;
}

export interface SupportSheet {
  profil: Record<string, unknown> | null;
  compteurs: { cle: string; valeur: number }[];
  derniers_devis: SheetDocument[];
  dernieres_factures: SheetDocument[];
  clients: { id: string; entreprise: string | null; nom: string | null; email: string | null; ville: string | null }[];
  chantiers: { id: string; nom: string; statut: string; client_nom: string | null }[];
  problemes: { titre: string; detail: string }[];
}

export interface Advice {
  action_recommandee: string;
  correction_autorisee: boolean;
  raison: string;
}

export interface ReviewedInvoice extends Advice {
  id: string;
  numero: string;
  titre: string | null;
  statut: string;
  total_ttc: number | null;
  client_nom: string | null;
  client_email: string | null;
}

export interface RpcCheck {
  name: string;
  ok: boolean;
  text: string;
}
