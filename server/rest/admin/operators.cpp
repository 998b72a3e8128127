/*
 * Holds the operator side of the admin RPCs: the parameter checks shared by admin functions, the
 * lookup that turns a caller into an active operator, and the audit journal. Each admin call goes
 * through run_as_operator. Inside one write transaction it resolves the operator, runs the work,
 * which fills an AuditEntry, then writes that entry, so work that throws writes no entry.
 * Consultations listed in kReadActions are folded into a recent matching journal row instead of
 * adding a new one. The registered functions list operators, read the journal, and add or switch
 * operators on and off, the last two for the owner role only.
 */
#include <boost/json.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>

#include "common/clock.h"
#include "common/ids.h"
#include "auth/mailbox.h"
#include "rest/admin/admin.h"
#include "rest/api_error.h"

namespace tolvane::server::rest::admin {

namespace json = boost::json;

namespace {

void require_owner(const Operator& op) {
  // Only the exact role string owner passes; any other role is refused with 403.
  if (op.role != "owner")
    throw ApiError(403, "42501", "Seul un administrateur proprietaire peut gerer les acces admin.");
}

std::string checked_email(const json::object& params) {
  // The address is lowered, then trimmed of spaces and tabs. It must then hold exactly one @ with
  // text on both sides, contain no control or space bytes, and be at most 254 bytes long.
  std::string email = lower(text_param(params, "p_email"));
  email.erase(0, email.find_first_not_of(" \t"));
  email.erase(email.find_last_not_of(" \t") + 1);
  auto at = email.find('@');
  // Any byte up to space, or DEL, counts, so inner spaces and tabs are refused too.
  bool spaced = std::any_of(email.begin(), email.end(), [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == 0x7f; });
  if (email.size() > 254 || spaced || at == std::string::npos || at == 0 || at + 1 == email.size() ||
      email.find('@', at + 1) != std::string::npos)
    throw ApiError(400, "22023", "Renseigne un email admin valide.");
  return email;
}

// A consultation repeated by the same operator on the same target within
// this window adds to the count of its first row instead of a new row.
constexpr std::int64_t kReadWindowMillis = 10 * 60 * 1000;
// Only the 50 newest journal rows are looked at, so a matching row pushed further back by other
// activity leads to a new row.
constexpr std::int64_t kReadRowsLookedAt = 50;

// Actions treated as consultations: they are folded by counted_on_recent_row and left out of the
// default journal listing.
const char* const kReadActions[] = {"admin_list_users", "admin_list_admins", "admin_get_audit_log",
                                    "admin_get_user_support", "admin_search_factures"};

// The same consultation's row of the last minutes, if any, counts this one.
bool counted_on_recent_row(store::Transaction& tx, const Operator& op, const AuditEntry& entry) {
  // Rows come newest first by seq; the loop stops at the first row older than the window or whose
  // timestamp cannot be normalized.
  store::Select q;
  q.table = "admin_audit_log";
  q.orders = {{"seq", false, {}}};
  q.limit = kReadRowsLookedAt;
  std::string since = iso_from_millis(now_millis() - kReadWindowMillis);
  auto user_of = [](const json::value& detail) {
    auto* u = detail.is_object() ? detail.get_object().if_contains("user_id") : nullptr;
    return u && u->is_string() ? std::string(u->get_string()) : std::string();
  };
  std::string user = user_of(entry.detail);
  for (auto& row : tx.select(q)) {
    auto at = normalize_timestamp(store::text_field(row, "created_at"));
    if (!at || *at < since) break;
    if (store::text_field(row, "action") != entry.action || store::text_field(row, "admin_email") != op.email ||
        store::text_field(row, "cible_table") != entry.cible_table || store::text_field(row, "cible_id") != entry.cible_id ||
        user_of(row.at("detail")) != user)
      continue;
    json::object detail = row.at("detail").is_object() ? row.at("detail").get_object() : json::object{};
    std::int64_t n = 1;
    // A row without nombre counts as one, so the first repeat sets nombre to 2.
    if (auto* c = detail.if_contains("nombre"); c && c->is_int64()) n = c->get_int64();
    detail["nombre"] = n + 1;
    detail["derniere_fois"] = now_iso();
    store::Update up;
    up.table = "admin_audit_log";
    up.values = {{"detail", std::move(detail)}};
    up.filters = {store::eq("id", row.at("id"))};
    tx.update(up);
    // Only the newest matching row is updated; returning true makes write_audit skip its insert.
    return true;
  }
  return false;
}

json::value list_admins(store::Store& store, const auth::Caller& caller, const json::object& params) {
  only_params(params, {});
  return run_as_operator(store, caller, "admin_list_admins", [](store::Transaction& tx, const Operator&, AuditEntry& a) {
    a.cible_table = "admin_users";
    store::Select q;
    q.table = "admin_users";
    q.columns = {"email", "role", "actif"};
    // Sorted by email; only email, role and actif are returned.
    q.orders = {{"email", true, {}}};
    json::array out;
    for (auto& r : tx.select(q)) out.push_back(std::move(r));
    return json::value(std::move(out));
  });
}

json::value audit_log(store::Store& store, const auth::Caller& caller, const json::object& params) {
  only_params(params, {"p_limit", "p_lectures"});
  // With no p_limit 80 rows are read, and p_limit 600 is refused by the range check.
  std::int64_t limit = int_param(params, "p_limit", 1, 500).value_or(80);
  bool reads = bool_param(params, "p_lectures").value_or(false);
  return run_as_operator(store, caller, "admin_get_audit_log", [&](store::Transaction& tx, const Operator&, AuditEntry& a) {
    a.cible_table = "admin_audit_log";
    if (reads) a.detail["lectures"] = true;
    store::Select q;
    q.table = "admin_audit_log";
    q.orders = {{"seq", false, {}}};
    q.limit = limit;
    // The journal's listing shows what operators did; consultations on demand.
    if (!reads) {
      // Without p_lectures this filter on the read actions keeps consultations out of the listing.
      store::Filter actions{"action", store::Op::in, true, {}};
      for (const char* r : kReadActions) actions.values.push_back(json::value(r));
      q.filters = {std::move(actions)};
    }
    json::array out;
    for (auto& r : tx.select(q)) out.push_back(std::move(r));
    return json::value(std::move(out));
  });
}

json::value upsert_admin(store::Store& store, const auth::Caller& caller, const json::object& params) {
  only_params(params, {"p_email", "p_role"});
  std::string email = checked_email(params);
  std::string role = text_param(params, "p_role", false);
  // A missing or empty role defaults to support; any other value is refused before the transaction
  // opens.
  if (role.empty()) role = "support";
  if (role != "support" && role != "owner") throw ApiError(400, "22023", "Role admin inconnu : support ou owner.");
  return run_as_operator(store, caller, "admin_upsert_admin_user", [&](store::Transaction& tx, const Operator& op, AuditEntry& a) {
    // The owner check runs inside the transaction, after the caller has been resolved as an active
    // operator.
    require_owner(op);
    upsert_operator(tx, email, role);
    a.cible_table = "admin_users";
    a.cible_id = email;
    a.detail = {{"email", email}, {"role", role}};
    return json::value(nullptr);
  });
}

json::value toggle_admin(store::Store& store, const auth::Caller& caller, const json::object& params) {
  only_params(params, {"p_email", "p_actif"});
  std::string email = checked_email(params);
  auto given = bool_param(params, "p_actif");
  if (!given) throw ApiError(400, "22023", "Paramètre manquant : p_actif (true ou false).");
  bool actif = *given;
  return run_as_operator(store, caller, "admin_toggle_admin_user", [&](store::Transaction& tx, const Operator& op, AuditEntry& a) {
    require_owner(op);
    // An owner cannot switch off their own entry; switching it on, or changing someone else's, is
    // allowed.
    if (!actif && email == op.email)
      throw ApiError(400, "P0001", "Tu ne peux pas desactiver ton propre acces admin depuis l'interface.");
    store::Update up;
    up.table = "admin_users";
    up.values = {{"actif", actif}, {"updated_at", now_iso()}};
    up.filters = {store::eq("email", json::value(email))};
    up.returning = true;
    // returning makes update report the changed rows, so an unknown email gives 404 and no audit
    // entry.
    if (tx.update(up).empty()) throw ApiError(404, "P0002", "Administrateur introuvable : " + email);
    a.cible_table = "admin_users";
    a.cible_id = email;
    a.detail = {{"email", email}, {"actif", actif}};
    return json::value(nullptr);
  });
}

}  // namespace

std::string lower(std::string text) {
  // Each byte is cast to unsigned char before std::tolower, so bytes above 127 are valid input.
  for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string text_param(const json::object& params, const char* name, bool required) {
  auto* v = params.if_contains(name);
  // Absent and JSON null are treated alike: an error when required, an empty string otherwise.
  if (!v || v->is_null()) {
    if (required) throw ApiError(400, "22023", std::string("Paramètre manquant : ") + name + ".");
    return {};
  }
  if (!v->is_string()) throw ApiError(400, "22023", std::string("Le paramètre ") + name + " doit être un texte.");
  return std::string(v->get_string());
}

std::string uuid_param(const json::object& params, const char* name) {
  std::string v = text_param(params, name);
  // The identifier is lowered after validation, so later filters see one form.
  if (!is_uuid(v)) throw ApiError(400, "22P02", std::string("Le paramètre ") + name + " doit être un identifiant valide.");
  return lower(v);
}

std::optional<std::int64_t> int_param(const json::object& params, const char* name, std::int64_t min, std::int64_t max) {
  auto* v = params.if_contains(name);
  // Absent or null returns empty without error; each caller decides whether that is allowed.
  if (!v || v->is_null()) return std::nullopt;
  std::optional<std::int64_t> n;
  if (v->is_int64()) {
    n = v->get_int64();
  } else if (v->is_uint64()) {
    // A uint64 above max is left unset and falls through to the range error instead of wrapping in
    // the cast.
    if (v->get_uint64() <= static_cast<std::uint64_t>(max)) n = static_cast<std::int64_t>(v->get_uint64());
  } else if (v->is_double()) {
    // Compared as doubles first: 1e308 or NaN never reaches a conversion.
    double d = v->get_double();
    // Example: 3.0 gives 3, while 3.5 and 1e308 end in the range error.
    if (d >= static_cast<double>(min) && d <= static_cast<double>(max) && d == std::floor(d)) n = static_cast<std::int64_t>(d);
  } else if (v->is_string()) {
    std::string_view t = v->get_string();
    bool negative = !t.empty() && t[0] == '-';
    std::string_view digits = t.substr(negative ? 1 : 0);
    // Up to 18 digits with an optional leading minus are read, and 18 digits always fit stoll;
    // "+5", " 5" and "" are refused.
    if (!digits.empty() && digits.size() <= 18 &&
        std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
      n = (negative ? -1 : 1) * std::stoll(std::string(digits));
  }
  // Booleans, objects and arrays also end here with the same range message.
  if (!n || *n < min || *n > max)
    throw ApiError(400, "22023", std::string("Le paramètre ") + name + " doit être un nombre entier de " +
                                     std::to_string(min) + " à " + std::to_string(max) + ".");
  return n;
}

std::optional<bool> bool_param(const json::object& params, const char* name) {
  auto* v = params.if_contains(name);
  if (!v || v->is_null()) return std::nullopt;
  if (v->is_bool()) return v->get_bool();
  // Besides JSON booleans, only the exact strings true and false are accepted; anything else
  // throws instead of returning empty.
  if (v->is_string() && (v->get_string() == "true" || v->get_string() == "false")) return v->get_string() == "true";
  throw ApiError(400, "22023", std::string("Le paramètre ") + name + " doit valoir true ou false.");
}

void only_params(const json::object& params, std::initializer_list<const char*> names) {
  for (const auto& member : params) {
    const auto key = member.key();
    if (std::any_of(names.begin(), names.end(), [&](const char* n) { return key == n; })) continue;
    // Only the first unknown key is reported, cut to 40 bytes with control bytes replaced by ?.
    std::string shown(key.substr(0, 40));
    for (auto& c : shown)
      if (static_cast<unsigned char>(c) < 0x20) c = '?';
    std::string expected;
    // The accepted names are listed in the message; with none, it says the function takes no
    // parameters.
    for (const char* n : names) expected += (expected.empty() ? "" : ", ") + std::string(n);
    throw ApiError(400, "22023", "Paramètre inconnu : « " + shown + " » (" +
                                     (expected.empty() ? std::string("cette fonction n'en prend aucun") : "attendus : " + expected) +
                                     ").");
  }
}

// The account must exist in auth_users; a missing one is a 400 with code P0002.
void require_account(store::Transaction& tx, const std::string& user_id) {
  store::Select who;
  who.table = "auth_users";
  who.columns = {"id"};
  who.filters = {store::eq("id", json::value(user_id))};
  who.limit = 1;
  if (tx.select(who).empty())
    throw ApiError(400, "P0002", "Compte introuvable : aucun compte ne porte l'identifiant " + user_id + ".");
}

bool is_read_action(std::string_view action) {
  return std::any_of(std::begin(kReadActions), std::end(kReadActions), [&](const char* r) { return action == r; });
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
  // Only an active entry bound to this lowered account id qualifies.
  q.filters = {store::eq("user_id", json::value(lower(caller.user_id))), store::eq("actif", json::value(true))};
  q.limit = 1;
  store::Rows rows = tx.select(q);
  if (rows.empty()) return std::nullopt;
  // email and role are read with get_string, so both columns must hold strings.
  return Operator{std::string(rows[0].at("email").get_string()), std::string(rows[0].at("role").get_string())};
}

void write_audit(store::Transaction& tx, const Operator& op, const AuditEntry& entry) {
  // A consultation folded into a recent row adds nothing more.
  if (is_read_action(entry.action) && counted_on_recent_row(tx, op, entry)) return;
  // Writers are serialised, so the last number read here is still the last.
  store::Select last;
  last.table = "admin_audit_log";
  last.columns = {"seq"};
  last.orders = {{"seq", false, {}}};
  last.limit = 1;
  store::Rows rows = tx.select(last);
  // seq follows the highest existing one, starting at 1 on an empty journal.
  std::int64_t seq = rows.empty() ? 1 : rows[0].at("seq").as_int64() + 1;
  store::Insert ins;
  ins.table = "admin_audit_log";
  store::Row row{{"id", new_uuid()}, {"seq", seq}, {"action", entry.action}, {"admin_email", op.email}, {"detail", entry.detail}};
  // An empty target table or id is stored as null, not as an empty string.
  row["cible_table"] = entry.cible_table.empty() ? json::value(nullptr) : json::value(entry.cible_table);
  row["cible_id"] = entry.cible_id.empty() ? json::value(nullptr) : json::value(entry.cible_id);
  ins.rows = {row};
  tx.insert(ins);
}

json::value run_as_operator(store::Store& store, const auth::Caller& caller, const std::string& action,
                            const OperatorWork& work) {
  json::value result;
  // The lambda runs as one write transaction; result is set inside it and returned once it
  // completes.
  store.write([&](store::Transaction& tx) {
    Operator op = require_operator(tx, caller);
    AuditEntry entry;
    entry.action = action;
    // The work runs before the entry is written so it can fill in the target and detail; if it
    // throws, write_audit is not reached.
    result = work(tx, op, entry);
    write_audit(tx, op, entry);
  });
  return result;
}

void upsert_operator(store::Transaction& tx, const std::string& email, const std::string& role) {
  store::Insert ins;
  ins.table = "admin_users";
  // The email is lowered here as well; merging on email with actif true covers both a new and an
  // existing entry.
  ins.rows = {store::Row{{"email", lower(email)}, {"role", role}, {"actif", true}}};
  ins.on_conflict = store::OnConflict::merge;
  ins.conflict_columns = {"email"};
  tx.insert(ins);
  // The entry is then bound for the same lowered email inside the same transaction.
  auth::bind_operator_entry(tx, lower(email));
}

void add_operator_functions(RpcRegistry& registry) {
  registry.add("admin_list_admins", list_admins);
  registry.add("admin_get_audit_log", audit_log);
  registry.add("admin_upsert_admin_user", upsert_admin);
  registry.add("admin_toggle_admin_user", toggle_admin);
}

}  // namespace tolvane::server::rest::admin
