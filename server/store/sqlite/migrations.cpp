#include "store/sqlite/migrations.h"

namespace tolvane::server::store::sqlite {

// Declared types carry the API's kinds (UUID, BOOLEAN, JSONB, TIMESTAMPTZ,
// DATE, NUMERIC); the catalog reads them back to convert values both ways.
static const char* kInitial = R"SQL(
CREATE TABLE auth_users (
  id UUID PRIMARY KEY,
  email TEXT NOT NULL,
  encrypted_password TEXT,
  email_confirmed_at TIMESTAMPTZ,
  confirmation_token TEXT,
  last_sign_in_at TIMESTAMPTZ,
  raw_app_meta_data JSONB,
  raw_user_meta_data JSONB,
  created_at TIMESTAMPTZ NOT NULL,
  updated_at TIMESTAMPTZ NOT NULL
);
CREATE UNIQUE INDEX auth_users_email_key ON auth_users(email);

CREATE TABLE auth_sessions (
  id UUID PRIMARY KEY,
  user_id UUID NOT NULL REFERENCES auth_users(id) ON DELETE CASCADE,
  created_at TIMESTAMPTZ NOT NULL,
  updated_at TIMESTAMPTZ NOT NULL
);
CREATE INDEX auth_sessions_user_idx ON auth_sessions(user_id);

CREATE TABLE auth_refresh_tokens (
  token_hash TEXT PRIMARY KEY,
  user_id UUID NOT NULL REFERENCES auth_users(id) ON DELETE CASCADE,
  session_id UUID NOT NULL REFERENCES auth_sessions(id) ON DELETE CASCADE,
  revoked BOOLEAN NOT NULL DEFAULT 0,
  created_at TIMESTAMPTZ NOT NULL,
  updated_at TIMESTAMPTZ NOT NULL
);
CREATE INDEX auth_refresh_tokens_session_idx ON auth_refresh_tokens(session_id);

CREATE TABLE storage_objects (
  id UUID PRIMARY KEY,
  bucket TEXT NOT NULL,
  name TEXT NOT NULL,
  owner UUID,
  content_type TEXT,
  size INTEGER NOT NULL DEFAULT 0,
  created_at TIMESTAMPTZ NOT NULL,
  updated_at TIMESTAMPTZ NOT NULL
);
CREATE UNIQUE INDEX storage_objects_bucket_name_key ON storage_objects(bucket, name);

CREATE TABLE admin_users (
  email TEXT PRIMARY KEY,
  role TEXT NOT NULL DEFAULT 'support' CHECK (role IN ('support', 'owner')),
  actif BOOLEAN NOT NULL DEFAULT 1,
  created_at TIMESTAMPTZ NOT NULL,
  updated_at TIMESTAMPTZ NOT NULL
);

CREATE TABLE clients (
  id UUID PRIMARY KEY,
  user_id UUID NOT NULL,
  nom TEXT NOT NULL DEFAULT '',
  prenom TEXT,
  entreprise TEXT,
  email TEXT,
  telephone TEXT,
  adresse TEXT,
  code_postal TEXT,
  ville TEXT,
  adresse_livraison TEXT,
  code_postal_livraison TEXT,
  ville_livraison TEXT,
  siret TEXT,
  tva_intracommunautaire TEXT,
  notes TEXT,
  created_at TIMESTAMPTZ NOT NULL,
  updated_at TIMESTAMPTZ NOT NULL
);
CREATE INDEX clients_user_nom_idx ON clients(user_id, nom);

CREATE TABLE chantiers (
  id UUID PRIMARY KEY,
  user_id UUID NOT NULL,
  nom TEXT NOT NULL DEFAULT '',
  client_id UUID,
  adresse TEXT,
  description TEXT,
  statut TEXT NOT NULL DEFAULT 'en_attente',
  date_debut DATE,
  date_fin_prevue DATE,
  date_fin_reelle DATE,
  budget_ht NUMERIC,
  depenses_ht NUMERIC NOT NULL DEFAULT 0,
  notes TEXT,
  created_at TIMESTAMPTZ NOT NULL,
  updated_at TIMESTAMPTZ NOT NULL
);
CREATE INDEX chantiers_user_created_idx ON chantiers(user_id, created_at DESC);

CREATE TABLE devis (
  id UUID PRIMARY KEY,
  user_id UUID NOT NULL,
  numero TEXT NOT NULL,
  client_id UUID,
  chantier_id UUID,
  titre TEXT,
  lignes JSONB NOT NULL DEFAULT '[]',
  sous_total_ht NUMERIC NOT NULL DEFAULT 0,
  total_tva NUMERIC NOT NULL DEFAULT 0,
  total_ttc NUMERIC NOT NULL DEFAULT 0,
  statut TEXT NOT NULL DEFAULT 'brouillon',
  date_emission DATE,
  date_validite DATE,
  conditions_paiement TEXT,
  notes TEXT,
  cgv TEXT,
  acomptes JSONB NOT NULL DEFAULT '[]',
  emetteur_snapshot JSONB,
  created_at TIMESTAMPTZ NOT NULL,
  updated_at TIMESTAMPTZ NOT NULL
);
CREATE UNIQUE INDEX devis_user_id_numero_key ON devis(user_id, numero);
CREATE INDEX devis_user_created_idx ON devis(user_id, created_at DESC);

CREATE TABLE factures (
  id UUID PRIMARY KEY,
  user_id UUID NOT NULL,
  numero TEXT NOT NULL,
  client_id UUID,
  devis_id UUID,
  devis_numero TEXT,
  chantier_id UUID,
  bon_commande TEXT,
  titre TEXT,
  lignes JSONB NOT NULL DEFAULT '[]',
  sous_total_ht NUMERIC NOT NULL DEFAULT 0,
  total_tva NUMERIC NOT NULL DEFAULT 0,
  total_ttc NUMERIC NOT NULL DEFAULT 0,
  statut TEXT NOT NULL DEFAULT 'emise',
  date_emission DATE,
  date_echeance DATE,
  date_paiement DATE,
  mode_paiement TEXT,
  penalites_retard TEXT,
  notes TEXT,
  cgv TEXT,
  acomptes JSONB NOT NULL DEFAULT '[]',
  facturx_generated BOOLEAN NOT NULL DEFAULT 0,
  pdp_status TEXT,
  sous_type TEXT,
  situation_numero INTEGER,
  avoir_de UUID,
  annulee_par UUID,
  chorus_status TEXT,
  chorus_id_depot TEXT,
  chorus_date_envoi TIMESTAMPTZ,
  chorus_commentaire TEXT,
  emetteur_snapshot JSONB,
  created_at TIMESTAMPTZ NOT NULL,
  updated_at TIMESTAMPTZ NOT NULL
);
CREATE UNIQUE INDEX factures_user_id_numero_key ON factures(user_id, numero);
CREATE INDEX factures_user_created_idx ON factures(user_id, created_at DESC);
CREATE INDEX factures_devis_idx ON factures(devis_id);

CREATE TABLE achats (
  id UUID PRIMARY KEY,
  user_id UUID NOT NULL,
  fournisseur TEXT NOT NULL DEFAULT '',
  categorie TEXT,
  date_facture DATE,
  numero_facture TEXT,
  description TEXT,
  montant_ht NUMERIC NOT NULL DEFAULT 0,
  taux_tva NUMERIC NOT NULL DEFAULT 0,
  montant_tva NUMERIC NOT NULL DEFAULT 0,
  montant_ttc NUMERIC NOT NULL DEFAULT 0,
  tva_deductible BOOLEAN NOT NULL DEFAULT 1,
  statut TEXT NOT NULL DEFAULT 'comptabilise',
  reference_justificatif TEXT,
  notes TEXT,
  created_at TIMESTAMPTZ NOT NULL,
  updated_at TIMESTAMPTZ NOT NULL
);
CREATE INDEX achats_user_date_idx ON achats(user_id, date_facture DESC, created_at DESC);

CREATE TABLE produits (
  id UUID PRIMARY KEY,
  user_id UUID NOT NULL,
  reference TEXT,
  nom TEXT NOT NULL DEFAULT '',
  description TEXT,
  categorie TEXT,
  unite TEXT NOT NULL DEFAULT 'u',
  prix_ht NUMERIC NOT NULL DEFAULT 0,
  taux_tva NUMERIC NOT NULL DEFAULT 20,
  created_at TIMESTAMPTZ NOT NULL,
  updated_at TIMESTAMPTZ NOT NULL
);
CREATE INDEX produits_user_nom_idx ON produits(user_id, nom);

CREATE TABLE profils (
  id UUID PRIMARY KEY,
  nom TEXT NOT NULL DEFAULT '',
  forme_juridique TEXT,
  siret TEXT,
  rcs_ville TEXT,
  capital_social TEXT,
  tva_intracommunautaire TEXT,
  adresse TEXT,
  code_postal TEXT,
  ville TEXT,
  telephone TEXT,
  email TEXT,
  site_web TEXT,
  iban TEXT,
  bic TEXT,
  assurance_decennale_assureur TEXT,
  assurance_decennale_numero TEXT,
  mediateur_nom TEXT,
  mediateur_url TEXT,
  franchise_tva BOOLEAN NOT NULL DEFAULT 0,
  regime_tva TEXT,
  option_tva_debits BOOLEAN NOT NULL DEFAULT 0,
  taux_tva_defaut NUMERIC NOT NULL DEFAULT 20,
  conditions_paiement_defaut TEXT,
  penalites_retard_defaut TEXT,
  escompte_defaut TEXT,
  cgv_defaut TEXT,
  logo_url TEXT,
  couleur_principale TEXT,
  taux_acompte_defaut NUMERIC DEFAULT 30,
  taux_acompte_default NUMERIC,
  numbering_config JSONB,
  app_version TEXT,
  app_last_seen_at TIMESTAMPTZ,
  created_at TIMESTAMPTZ NOT NULL,
  updated_at TIMESTAMPTZ NOT NULL
);

CREATE TABLE compteurs (
  user_id UUID NOT NULL,
  cle TEXT NOT NULL,
  valeur INTEGER NOT NULL DEFAULT 0,
  created_at TIMESTAMPTZ NOT NULL,
  updated_at TIMESTAMPTZ NOT NULL,
  PRIMARY KEY (user_id, cle)
);

CREATE TABLE resend_log (
  id UUID PRIMARY KEY,
  user_id UUID NOT NULL,
  document_id UUID,
  document_type TEXT,
  to_email TEXT,
  subject TEXT,
  statut TEXT NOT NULL,
  provider_message_id TEXT,
  error TEXT,
  sent_at TIMESTAMPTZ,
  created_at TIMESTAMPTZ NOT NULL,
  updated_at TIMESTAMPTZ NOT NULL
);
CREATE INDEX resend_log_document_idx ON resend_log(document_id, sent_at DESC);
)SQL";

// E-mail confirmation links expire: the time the link was issued, and a
// lookup of the pending link by its digest.
static const char* kConfirmationSentAt = R"SQL(
ALTER TABLE auth_users ADD COLUMN confirmation_sent_at TIMESTAMPTZ;
CREATE INDEX auth_users_confirmation_token_idx ON auth_users(confirmation_token);
)SQL";

// Operators' actions, one row each, written with the action itself; `seq`
// keeps their order when several share a millisecond.
static const char* kAdminAudit = R"SQL(
CREATE TABLE admin_audit_log (
  id UUID PRIMARY KEY,
  seq INTEGER NOT NULL,
  action TEXT NOT NULL,
  admin_email TEXT NOT NULL,
  cible_table TEXT,
  cible_id TEXT,
  detail JSONB,
  created_at TIMESTAMPTZ NOT NULL
);
CREATE UNIQUE INDEX admin_audit_log_seq_key ON admin_audit_log(seq);
)SQL";

// External sign-in: the accounts of identity providers linked to each user,
// the flows in progress between /authorize and /callback, and the one-time
// codes PKCE clients exchange for a session. Secrets are kept as digests.
static const char* kExternalIdentities = R"SQL(
CREATE TABLE auth_identities (
  id UUID PRIMARY KEY,
  user_id UUID NOT NULL REFERENCES auth_users(id) ON DELETE CASCADE,
  provider TEXT NOT NULL,
  provider_id TEXT NOT NULL,
  email TEXT,
  identity_data JSONB,
  last_sign_in_at TIMESTAMPTZ,
  created_at TIMESTAMPTZ NOT NULL,
  updated_at TIMESTAMPTZ NOT NULL
);
CREATE UNIQUE INDEX auth_identities_provider_key ON auth_identities(provider, provider_id);
CREATE INDEX auth_identities_user_idx ON auth_identities(user_id);

CREATE TABLE auth_flow_states (
  state_hash TEXT PRIMARY KEY,
  provider TEXT NOT NULL,
  redirect_to TEXT NOT NULL,
  code_verifier TEXT NOT NULL,
  nonce TEXT NOT NULL,
  client_challenge TEXT NOT NULL DEFAULT '',
  client_challenge_method TEXT NOT NULL DEFAULT '',
  created_at TIMESTAMPTZ NOT NULL,
  expires_at TIMESTAMPTZ NOT NULL
);
CREATE INDEX auth_flow_states_expires_idx ON auth_flow_states(expires_at);

CREATE TABLE auth_flow_codes (
  code_hash TEXT PRIMARY KEY,
  user_id UUID NOT NULL REFERENCES auth_users(id) ON DELETE CASCADE,
  provider TEXT NOT NULL,
  code_challenge TEXT NOT NULL,
  code_challenge_method TEXT NOT NULL,
  created_at TIMESTAMPTZ NOT NULL,
  expires_at TIMESTAMPTZ NOT NULL
);
CREATE INDEX auth_flow_codes_expires_idx ON auth_flow_codes(expires_at);
)SQL";

// Mailbox proof and the links that give it: recovery and address-change
// links (digests only), the time the mailbox was last proven (a link opened,
// or an identity provider that verified it; an account made without
// confirmation has none), and the account an operator entry is bound to.
static const char* kMailboxProof = R"SQL(
ALTER TABLE auth_users ADD COLUMN email_proven_at TIMESTAMPTZ;
ALTER TABLE auth_users ADD COLUMN recovery_token TEXT;
ALTER TABLE auth_users ADD COLUMN recovery_sent_at TIMESTAMPTZ;
ALTER TABLE auth_users ADD COLUMN email_change TEXT;
ALTER TABLE auth_users ADD COLUMN email_change_token TEXT;
ALTER TABLE auth_users ADD COLUMN email_change_sent_at TIMESTAMPTZ;
CREATE INDEX auth_users_recovery_token_idx ON auth_users(recovery_token);
CREATE INDEX auth_users_email_change_token_idx ON auth_users(email_change_token);
UPDATE auth_users SET email_proven_at = email_confirmed_at
  WHERE email_confirmed_at IS NOT NULL
    AND (confirmation_sent_at IS NOT NULL OR id IN (SELECT user_id FROM auth_identities));
ALTER TABLE admin_users ADD COLUMN user_id UUID REFERENCES auth_users(id) ON DELETE SET NULL;
CREATE INDEX admin_users_user_idx ON admin_users(user_id);
UPDATE admin_users SET user_id =
  (SELECT id FROM auth_users u WHERE u.email = admin_users.email AND u.email_proven_at IS NOT NULL);
)SQL";

// VAT cases of the trade: the client's country and default case, each
// document's case and nature of operation, the company's usual nature.
// Older rows read as France, no case (ordinary VAT or the exemption) and
// services.
static const char* kVatCases = R"SQL(
ALTER TABLE clients ADD COLUMN pays TEXT DEFAULT 'FR';
ALTER TABLE clients ADD COLUMN cas_tva_defaut TEXT;
ALTER TABLE devis ADD COLUMN cas_tva TEXT;
ALTER TABLE devis ADD COLUMN nature_operation TEXT;
ALTER TABLE factures ADD COLUMN cas_tva TEXT;
ALTER TABLE factures ADD COLUMN nature_operation TEXT;
ALTER TABLE profils ADD COLUMN nature_operation_defaut TEXT DEFAULT 'services';
)SQL";

// Accounts the accounting export posts sales to, per company: customers,
// services sold and VAT collected, with the usual chart's numbers.
static const char* kAccountingAccounts = R"SQL(
ALTER TABLE profils ADD COLUMN compte_clients TEXT DEFAULT '411';
ALTER TABLE profils ADD COLUMN compte_ventes TEXT DEFAULT '706';
ALTER TABLE profils ADD COLUMN compte_tva_collectee TEXT DEFAULT '44571';
)SQL";

// Changes a stolen token alone cannot make: an address change confirmed
// from both mailboxes (a link to each, digests only), a short code mailed
// before a password change (digest, time and wrong tries), and the sessions
// a recovery link opened, which may set a password without the old one for
// a few minutes.
static const char* kAccountChanges = R"SQL(
ALTER TABLE auth_users ADD COLUMN email_change_token_current TEXT;
ALTER TABLE auth_users ADD COLUMN reauthentication_token TEXT;
ALTER TABLE auth_users ADD COLUMN reauthentication_sent_at TIMESTAMPTZ;
ALTER TABLE auth_users ADD COLUMN reauthentication_attempts INTEGER NOT NULL DEFAULT 0;
CREATE INDEX auth_users_email_change_token_current_idx ON auth_users(email_change_token_current);
ALTER TABLE auth_sessions ADD COLUMN password_reset_until TIMESTAMPTZ;
)SQL";

// Mail sent through send-document-email, one row per recipient reached,
// so that every server of one database counts the same sendings against an
// account's limits. Rows older than a day are removed as new ones come.
static const char* kMailSendings = R"SQL(
CREATE TABLE mail_sendings (
  id UUID PRIMARY KEY,
  user_id UUID NOT NULL,
  message_id TEXT NOT NULL,
  sent_ms INTEGER NOT NULL
);
CREATE INDEX mail_sendings_user_idx ON mail_sendings(user_id, sent_ms);
)SQL";

// The values next_numero handed out, one row each: an issued invoice or
// credit note must carry one of them, and takes it (numero) for good.
// Drafts holding a definitive number (returned to draft by the support)
// keep theirs.
static const char* kIssuedNumberGrants = R"SQL(
CREATE TABLE numeros_accordes (
  user_id UUID NOT NULL,
  cle TEXT NOT NULL,
  valeur INTEGER NOT NULL,
  numero TEXT,
  created_at TIMESTAMPTZ NOT NULL,
  updated_at TIMESTAMPTZ NOT NULL,
  PRIMARY KEY (user_id, cle, valeur)
);
CREATE INDEX numeros_accordes_user_valeur_idx ON numeros_accordes(user_id, valeur);
CREATE INDEX numeros_accordes_user_numero_idx ON numeros_accordes(user_id, numero);
INSERT INTO numeros_accordes (user_id, cle, valeur, numero, created_at, updated_at)
  SELECT user_id, 'historique:' || id, 0, numero, created_at, created_at FROM factures
  WHERE statut = 'brouillon' AND numero IS NOT NULL AND numero <> '' AND numero NOT LIKE 'BROUILLON%';
)SQL";

const std::vector<Migration>& migrations() {
  static const std::vector<Migration> list = {
      {1, kInitial},
      {2, kConfirmationSentAt},
      {3, kAdminAudit},
      {4, kExternalIdentities},
      {5, kMailboxProof},
      {6, kVatCases},
      {7, kAccountingAccounts},
      {8, kAccountChanges},
      {9, kMailSendings},
      {10, kIssuedNumberGrants},
  };
  return list;
}

}  // namespace tolvane::server::store::sqlite
