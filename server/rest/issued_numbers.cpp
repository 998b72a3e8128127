#include "rest/issued_numbers.h"

#include <boost/json.hpp>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "common/clock.h"
#include "rest/admin/numbering.h"
#include "rest/api_error.h"
#include "rest/document_rules.h"
#include "store/values.h"

namespace tolvane::server::rest {

namespace json = boost::json;

namespace {

constexpr const char* kGrants = "numeros_accordes";
// Documents of the account holding the following numbers are passed over at
// most this many at a time; past that the client's own retry takes over.
constexpr int kMaxSkipped = 200;
// Longer than any number a pattern of the settings screen makes.

[[noreturn]] void refuse(const std::string& message, const std::string& hint = {}) {
  throw ApiError(400, "P0001", message, {}, hint);
}

std::tm local_now() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}

json::value profile_numbering(store::Transaction& tx, const std::string& user_id) {
  store::Select q;
  q.table = "profils";
  q.columns = {"numbering_config"};
  q.filters = {store::eq("id", json::value(user_id))};
  q.limit = 1;
  store::Rows rows = tx.select(q);
  if (rows.empty()) return nullptr;
  const json::value& v = rows[0].at("numbering_config");
  if (!v.is_string()) return v;
  boost::system::error_code ec;
  json::value parsed = json::parse(v.get_string(), ec);
  return ec ? json::value(nullptr) : parsed;
}

bool number_taken(store::Transaction& tx, const std::string& table, const std::string& user_id,
                  const std::string& numero) {
  store::Select q;
  q.table = table;
  q.columns = {"id"};
  q.filters = {store::eq("user_id", json::value(user_id)), store::eq("numero", json::value(numero))};
  q.limit = 1;
  return !tx.select(q).empty();
}

void record_grant(store::Transaction& tx, const std::string& user_id, const std::string& key, std::int64_t value) {
  std::vector<store::Filter> key_filters = {store::eq("user_id", json::value(user_id)), store::eq("cle", json::value(key)),
                                            store::eq("valeur", json::value(value))};
  std::string now = now_iso();
  store::Select q;
  q.table = kGrants;
  q.columns = {"valeur"};
  q.filters = key_filters;
  if (!tx.select(q).empty()) {
    // A counter set back by the support hands the value out again.
    store::Update up;
    up.table = kGrants;
    up.values = {{"numero", nullptr}, {"created_at", now}, {"updated_at", now}};
    up.filters = key_filters;
    tx.update(up);
    return;
  }
  store::Insert ins;
  ins.table = kGrants;
  ins.rows = {store::Row{{"user_id", user_id}, {"cle", key}, {"valeur", value}, {"numero", nullptr},
                         {"created_at", now}, {"updated_at", now}}};
  tx.insert(ins);
}

std::string kind_of_key(const std::string& key) { return key.substr(0, key.find(':')); }

// Credit notes have their own sequence; every other factures row is an invoice.
std::string kind_of_row(const store::Row& row) {
  return store::text_field(row, "avoir_de").empty() ? "factures" : "avoirs";
}

bool is_issued(const store::Row& row) {
  auto* statut = row.if_contains("statut");
  // A new invoice without a status is issued, as the table's default.
  std::string s = statut && statut->is_string() ? std::string(statut->get_string()) : statut ? "" : "emise";
  return is_locked_invoice_status(s) || !store::text_field(row, "avoir_de").empty();
}

// Every value a number may carry, the likeliest first: the trailing digits
// of each run of digits, last run first, longest first, without leading
// zeros ("F26003" carries 26003, 6003 and 3).
std::vector<std::int64_t> carried_values(const std::string& numero) {
  std::vector<std::int64_t> out;
  for (std::size_t end = numero.size(); end > 0;) {
    if (!std::isdigit(static_cast<unsigned char>(numero[end - 1]))) {
      --end;
      continue;
    }
    std::size_t start = end;
    while (start > 0 && std::isdigit(static_cast<unsigned char>(numero[start - 1]))) --start;
    for (std::size_t len = std::min<std::size_t>(9, end - start); len >= 1; --len) {
      std::int64_t v = std::strtoll(numero.substr(end - len, len).c_str(), nullptr, 10);
      if (v > 0 && std::find(out.begin(), out.end(), v) == out.end()) out.push_back(v);
    }
    end = start;
  }
  return out;
}

int year_of(const std::string& text) { return text.size() >= 4 ? std::atoi(text.substr(0, 4).c_str()) : 0; }

void check_date(const store::Row& after, const std::string& granted_at) {
  auto* date = after.if_contains("date_emission");
  if (!date || date->is_null()) return;
  std::string d = date->is_string() ? std::string(date->get_string()) : "";
  std::string day = d.substr(0, 10);
  if (!is_calendar_date(day))
    refuse("Date d'émission invalide pour une facture émise : « " + d.substr(0, 40) + " ».");
  int year = year_of(day), now = year_of(granted_at);
  if (year < now - 1 || year > now + 1)
    refuse("Date d'émission invraisemblable (" + day + ") pour un numéro donné le " + granted_at.substr(0, 10) +
               " : une facture émise est datée de l'année de son numéro, ou de l'année d'avant ou d'après.",
           "Corrigez la date d'émission ; une facture d'un exercice ancien s'importe avec le statut « Importée ».");
}

}  // namespace

std::int64_t hand_out_number(store::Transaction& tx, const std::string& user_id, const std::string& key) {
  store::Increment inc;
  inc.table = "compteurs";
  inc.key = store::Row{{"user_id", user_id}, {"cle", key}};
  inc.column = "valeur";
  std::int64_t value = tx.increment(inc);
  std::string kind = kind_of_key(key);
  if (kind == "devis" || kind == "factures" || kind == "avoirs") {
    // A number already held (an import, a number typed in) would fail the
    // owner's issue: it is passed over.
    admin::NumberingConfig config = admin::numbering_config(profile_numbering(tx, user_id), kind);
    std::tm now = local_now();
    std::string table = kind == "devis" ? "devis" : "factures";
    for (int i = 0; i < kMaxSkipped && value < kMaxCounterValue &&
                    number_taken(tx, table, user_id, admin::format_number(config, value, now));
         ++i)
      value = tx.increment(inc);
  }
  record_grant(tx, user_id, key, value);
  return value;
}

void check_issued_number(store::Transaction& tx, const store::Table& table, const store::Row* stored,
                         const store::Row& after) {
  if (table.name != "factures" || !is_issued(after)) return;
  std::string numero = store::text_field(after, "numero");
  // Moving along its life cycle under the number it was issued with.
  if (stored && is_issued(*stored) && store::text_field(*stored, "numero") == numero) return;
  // An invoice taken over from another program stays an archive under its
  // former number: it is never passed off as issued here.
  if (stored && store::text_field(*stored, "statut") == "importee")
    refuse("Une facture importée reste une archive sous son numéro d'origine : elle ne peut pas devenir une facture émise.",
           "Créez une nouvelle facture pour facturer à nouveau.");
  // A blank number is refused by the rule every issued document follows.
  if (numero.find_first_not_of(" \t\r\n") == std::string::npos) return;
  if (is_draft_number(json::value(numero)))
    refuse("Une facture émise ne peut pas garder un numéro de brouillon : elle prend le numéro suivant du compteur.");

  // A new row under an id already taken fails as the duplicate key it is.
  if (!stored && after.contains("id") && after.at("id").is_string()) {
    store::Select same;
    same.table = "factures";
    same.columns = {"id"};
    same.filters = {store::eq("id", after.at("id"))};
    same.limit = 1;
    if (!tx.select(same).empty()) return;
  }

  std::string user = store::text_field(after, "user_id");
  if (user.empty() && stored) user = store::text_field(*stored, "user_id");
  json::value user_value(user);

  // A draft returned by the support keeps the number it was issued with.
  store::Select held;
  held.table = kGrants;
  held.columns = {"valeur"};
  held.filters = {store::eq("user_id", user_value), store::eq("numero", json::value(numero))};
  held.limit = 1;
  if (!tx.select(held).empty()) return;

  std::string kind = kind_of_row(after);
  std::vector<std::int64_t> values = carried_values(numero);
  std::optional<store::Row> best;
  if (!values.empty()) {
    store::Filter in;
    in.column = "valeur";
    in.op = store::Op::in;
    for (auto v : values) in.values.emplace_back(v);
    store::Select q;
    q.table = kGrants;
    q.filters = {store::eq("user_id", user_value), in, store::Filter{"numero", store::Op::is, false, {nullptr}}};
    q.orders = {store::Order{"created_at", true, {}}};
    store::Rows grants = tx.select(q);
    for (auto v : values) {
      for (auto& grant : grants) {
        std::string key = store::text_field(grant, "cle");
        if (grant.at("valeur").to_number<std::int64_t>() != v || kind_of_key(key) != kind) continue;
        best = std::move(grant);
        break;
      }
      if (best) break;
    }
  }
  if (!best) {
    bool credit = kind == "avoirs";
    refuse(std::string("Numéro non attribué : « ") + numero.substr(0, 64) + " » n'a pas été donné par le compteur des " +
               (credit ? "avoirs" : "factures") + ". Un" + (credit ? " avoir émis" : "e facture émise") +
               " prend le numéro suivant du compteur.",
           "Une facture reprise d'un autre logiciel s'importe avec le statut « Importée » et garde son numéro d'origine.");
  }
  check_date(after, store::text_field(*best, "created_at"));

  store::Update take;
  take.table = kGrants;
  take.values = {{"numero", numero}, {"updated_at", now_iso()}};
  take.filters = {store::eq("user_id", user_value), store::eq("cle", best->at("cle")), store::eq("valeur", best->at("valeur"))};
  tx.update(take);
}

void check_issued_change(store::Transaction& tx, const store::Table& table, const store::Row& stored,
                         const store::Row& values) {
  if (table.name != "factures") return;
  store::Row after = stored;
  for (const auto& [key, value] : values) {
    const store::Column* c = table.find(std::string(key));
    after[key] = c ? store::coerce(table, *c, value) : value;
  }
  check_issued_number(tx, table, &stored, after);
}

}  // namespace tolvane::server::rest
