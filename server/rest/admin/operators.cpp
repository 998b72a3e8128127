#include <boost/json.hpp>

#include <algorithm>
#include <cctype>

#include "common/clock.h"
#include "common/ids.h"
#include "auth/mailbox.h"
#include "rest/admin/admin.h"
#include "rest/api_error.h"

namespace tolvane::server::rest::admin {

namespace json = boost::json;

namespace {

void require_owner(const Operator& op) {
  if (op.role != "owner")
    throw ApiError(403, "42501", "Seul un administrateur proprietaire peut gerer les acces admin.");
}

std::string checked_email(const json::object& params) {
  std::string email = lower(text_param(params, "p_email"));
  email.erase(0, email.find_first_not_of(" \t"));
  email.erase(email.find_last_not_of(" \t") + 1);
  if (email.empty() || email.find('@') == std::string::npos || email.size() > 254)
    throw ApiError(400, "22023", "Renseigne un email admin valide.");
  return email;
}

json::value list_admins(store::Store& store, const auth::Caller& caller, const json::object&) {
  return run_as_operator(store, caller, "admin_list_admins", [](store::Transaction& tx, const Operator&, AuditEntry& a) {
    a.cible_table = "admin_users";
    store::Select q;
    q.table = "admin_users";
    q.columns = {"email", "role", "actif"};
    q.orders = {{"email", true, {}}};
    json::array out;
    for (auto& r : tx.select(q)) out.push_back(std::move(r));
    return json::value(std::move(out));
  });
}

json::value audit_log(store::Store& store, const auth::Caller& caller, const json::object& params) {
  std::int64_t limit = 80;
  if (auto* v = params.if_contains("p_limit"); v && v->is_number()) limit = v->to_number<std::int64_t>();
  limit = std::clamp<std::int64_t>(limit, 1, 500);
  return run_as_operator(store, caller, "admin_get_audit_log", [&](store::Transaction& tx, const Operator&, AuditEntry& a) {
    a.cible_table = "admin_audit_log";
    a.detail["limite"] = limit;
    store::Select q;
    q.table = "admin_audit_log";
    q.orders = {{"seq", false, {}}};
    q.limit = limit;
    json::array out;
    for (auto& r : tx.select(q)) out.push_back(std::move(r));
    return json::value(std::move(out));
  });
}

json::value upsert_admin(store::Store& store, const auth::Caller& caller, const json::object& params) {
  std::string email = checked_email(params);
  std::string role = text_param(params, "p_role", false);
  if (role.empty()) role = "support";
  if (role != "support" && role != "owner") throw ApiError(400, "22023", "Role admin inconnu : support ou owner.");
  return run_as_operator(store, caller, "admin_upsert_admin_user", [&](store::Transaction& tx, const Operator& op, AuditEntry& a) {
    require_owner(op);
    upsert_operator(tx, email, role);
    a.cible_table = "admin_users";
    a.cible_id = email;
    a.detail = {{"email", email}, {"role", role}};
    return json::value(nullptr);
  });
}

json::value toggle_admin(store::Store& store, const auth::Caller& caller, const json::object& params) {
  std::string email = checked_email(params);
  auto* v = params.if_contains("p_actif");
  if (!v || !v->is_bool()) throw ApiError(400, "22023", "p_actif doit valoir true ou false.");
  bool actif = v->get_bool();
  return run_as_operator(store, caller, "admin_toggle_admin_user", [&](store::Transaction& tx, const Operator& op, AuditEntry& a) {
    require_owner(op);
    if (!actif && email == op.email)
      throw ApiError(400, "P0001", "Tu ne peux pas desactiver ton propre acces admin depuis l'interface.");
    store::Update up;
    up.table = "admin_users";
    up.values = {{"actif", actif}, {"updated_at", now_iso()}};
    up.filters = {store::eq("email", json::value(email))};
    up.returning = true;
    if (tx.update(up).empty()) throw ApiError(404, "P0002", "Administrateur introuvable : " + email);
    a.cible_table = "admin_users";
    a.cible_id = email;
    a.detail = {{"email", email}, {"actif", actif}};
    return json::value(nullptr);
  });
}

}  // namespace

std::string lower(std::string text) {
  for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string text_param(const json::object& params, const char* name, bool required) {
  auto* v = params.if_contains(name);
  if (!v || v->is_null()) {
    if (required) throw ApiError(400, "22023", std::string("Parametre manquant : ") + name);
    return {};
  }
  if (!v->is_string()) throw ApiError(400, "22023", std::string("Le parametre ") + name + " doit etre un texte.");
  return std::string(v->get_string());
}

std::string uuid_param(const json::object& params, const char* name) {
  std::string v = text_param(params, name);
  if (!is_uuid(v)) throw ApiError(400, "22P02", std::string("Le parametre ") + name + " doit etre un identifiant valide.");
  return lower(v);
}

Operator require_operator(store::Transaction& tx, const auth::Caller& caller) {
  auto op = operator_of(tx, caller);
  if (!op) throw ApiError(403, "42501", "Acces refuse : fonction reservee aux administrateurs Brelane.");
  return *op;
}

std::optional<Operator> operator_of(store::Transaction& tx, const auth::Caller& caller) {
  // Bound by account, never by the address a token claims: an entry is
  // bound only to the account that proved its mailbox.
  if (!is_uuid(caller.user_id)) return std::nullopt;
  store::Select q;
  q.table = "admin_users";
  q.filters = {store::eq("user_id", json::value(lower(caller.user_id))), store::eq("actif", json::value(true))};
  q.limit = 1;
  store::Rows rows = tx.select(q);
  if (rows.empty()) return std::nullopt;
  return Operator{std::string(rows[0].at("email").get_string()), std::string(rows[0].at("role").get_string())};
}

void write_audit(store::Transaction& tx, const Operator& op, const AuditEntry& entry) {
  // Writers are serialised, so the last number read here is still the last.
  store::Select last;
  last.table = "admin_audit_log";
  last.columns = {"seq"};
  last.orders = {{"seq", false, {}}};
  last.limit = 1;
  store::Rows rows = tx.select(last);
  std::int64_t seq = rows.empty() ? 1 : rows[0].at("seq").as_int64() + 1;
  store::Insert ins;
  ins.table = "admin_audit_log";
  store::Row row{{"id", new_uuid()}, {"seq", seq}, {"action", entry.action}, {"admin_email", op.email}, {"detail", entry.detail}};
  row["cible_table"] = entry.cible_table.empty() ? json::value(nullptr) : json::value(entry.cible_table);
  row["cible_id"] = entry.cible_id.empty() ? json::value(nullptr) : json::value(entry.cible_id);
  ins.rows = {row};
  tx.insert(ins);
}

json::value run_as_operator(store::Store& store, const auth::Caller& caller, const std::string& action,
                            const OperatorWork& work) {
  json::value result;
  store.write([&](store::Transaction& tx) {
    Operator op = require_operator(tx, caller);
    AuditEntry entry;
    entry.action = action;
    result = work(tx, op, entry);
    write_audit(tx, op, entry);
  });
  return result;
}

void upsert_operator(store::Transaction& tx, const std::string& email, const std::string& role) {
  store::Insert ins;
  ins.table = "admin_users";
  ins.rows = {store::Row{{"email", lower(email)}, {"role", role}, {"actif", true}}};
  ins.on_conflict = store::OnConflict::merge;
  ins.conflict_columns = {"email"};
  tx.insert(ins);
  auth::bind_operator_entry(tx, lower(email));
}

void add_operator_functions(RpcRegistry& registry) {
  registry.add("admin_list_admins", list_admins);
  registry.add("admin_get_audit_log", audit_log);
  registry.add("admin_upsert_admin_user", upsert_admin);
  registry.add("admin_toggle_admin_user", toggle_admin);
}

}  // namespace tolvane::server::rest::admin
