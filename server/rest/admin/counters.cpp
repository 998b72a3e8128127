/*
 * Registers an operator RPC that sets an account's invoice or quote counter for the current period
 * to a chosen value. The parameters are checked before any transaction opens. Inside
 * run_as_operator, the handler works out the counter key from the account's numbering settings and
 * today's local date. It then refuses a value below the highest number already issued under that
 * key, as found by highest_issued, and upserts the counter row. The audit entry and the response
 * both carry the value before and after the change.
 */
#include <boost/json.hpp>

#include <cmath>
#include <ctime>

#include "common/clock.h"
#include "rest/admin/admin.h"
#include "rest/admin/issued.h"
#include "rest/admin/numbering.h"
#include "rest/api_error.h"
#include "rest/document_rules.h"

namespace tolvane::server::rest::admin {

namespace json = boost::json;

namespace {

json::value reset_counter(store::Store& store, const auth::Caller& caller, const json::object& params) {
  only_params(params, {"p_user_id", "p_cle", "p_valeur"});
  std::string user = uuid_param(params, "p_user_id");
  std::string kind = text_param(params, "p_cle");
  if (kind != "factures" && kind != "devis") throw ApiError(400, "22023", "Le paramètre p_cle doit valoir factures ou devis.");
  // int_param throws on a value out of range but returns empty when the parameter is absent or
  // null, hence the separate check below; 0 is accepted.
  auto given = int_param(params, "p_valeur", 0, kMaxCounterValue);
  if (!given) throw ApiError(400, "22023", "Paramètre manquant : p_valeur.");
  std::int64_t value = *given;

  return run_as_operator(store, caller, "admin_reset_compteur", [&](store::Transaction& tx, const Operator&, AuditEntry& a) {
    require_account(tx, user);
    // The key of the current period under the account's own settings.
    store::Select p;
    p.table = "profils";
    p.columns = {"numbering_config"};
    p.filters = {store::eq("id", json::value(user))};
    store::Rows profile = tx.select(p);
    // A missing profile row becomes a null config, which numbering_config turns into the kind's
    // defaults.
    json::value numbering = profile.empty() ? json::value(nullptr) : profile[0].at("numbering_config");
    NumberingConfig cfg = numbering_config(numbering, kind);
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    // The period is read from the server's local time: with a monthly period in March and kind
    // devis the key is devis:<year>-03, and with an unrecognised period it is just the kind.
    localtime_r(&now, &tm);
    std::string key = counter_key(kind, cfg.period, tm);
    // Below a number already issued, the next ones would all be taken and the
    // account could no longer issue anything.
    auto issued = highest_issued(tx, user, numbering);
    // Only a strictly lower value is refused, so setting the counter equal to the highest issued
    // value is allowed; a key with no issued document accepts any value.
    if (auto it = issued.find(key); it != issued.end() && value < it->second.value)
      throw ApiError(400, "P0001", "Le numero " + it->second.numero + " (valeur " + std::to_string(it->second.value) +
                                       ") a deja ete emis : le compteur " + key + " ne peut pas descendre sous " +
                                       std::to_string(it->second.value) + ".");

    store::Select q;
    q.table = "compteurs";
    q.filters = {store::eq("user_id", json::value(user)), store::eq("cle", json::value(key))};
    store::Rows current = tx.select(q);
    // before is 0 when no counter row exists, but the response reports null in that case, so a
    // missing counter stays distinct from one at zero.
    std::int64_t before = current.empty() ? 0 : current[0].at("valeur").to_number<std::int64_t>();
    store::Insert ins;
    ins.table = "compteurs";
    ins.rows = {store::Row{{"user_id", user}, {"cle", key}, {"valeur", value}, {"updated_at", now_iso()}}};
    // Merging on (user_id, cle) updates the period's counter or creates it, so the call works
    // whether or not the row exists yet.
    ins.on_conflict = store::OnConflict::merge;
    ins.conflict_columns = {"user_id", "cle"};
    tx.insert(ins);
    a.cible_table = "compteurs";
    a.cible_id = user;
    a.detail = {{"user_id", user}, {"cle", key}, {"valeur_avant", before}, {"valeur_apres", value}};
    json::object out{{"cle", key}, {"valeur_apres", value}};
    out["valeur_avant"] = current.empty() ? json::value(nullptr) : json::value(before);
    return json::value(std::move(out));
  });
}

}  // namespace

void add_counter_functions(RpcRegistry& registry) { registry.add("admin_reset_compteur", reset_counter); }

}  // namespace tolvane::server::rest::admin
