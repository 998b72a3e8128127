#include "rest/policy.h"

namespace tolvane::server::rest {

namespace {

const std::vector<TablePolicy>& policies() {
  static const std::vector<TablePolicy> list = {
      {"clients", "user_id", true, {}},
      {"chantiers", "user_id", true, {{"client_id", "clients"}}},
      {"devis", "user_id", true, {{"client_id", "clients"}, {"chantier_id", "chantiers"}}},
      {"factures", "user_id", true,
       {{"client_id", "clients"},
        {"chantier_id", "chantiers"},
        {"devis_id", "devis"},
        {"avoir_de", "factures"},
        {"annulee_par", "factures"}}},
      {"achats", "user_id", true, {}},
      {"produits", "user_id", true, {}},
      // One profile per account: its id is the account's id.
      {"profils", "id", true, {}},
      {"compteurs", "user_id", true, {}},
      // Written by the server when it sends a message, only read by clients.
      {"resend_log", "user_id", false, {}},
  };
  return list;
}

}  // namespace

const TablePolicy* policy_for(const std::string& table) {
  for (const auto& p : policies())
    if (p.table == table) return &p;
  return nullptr;
}

}  // namespace tolvane::server::rest
