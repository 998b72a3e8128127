#include "rest/quote_lock.h"

#include <boost/json.hpp>

#include "rest/api_error.h"
#include "rest/document_rules.h"
#include "store/values.h"

namespace tolvane::server::rest {

namespace json = boost::json;

namespace {

[[noreturn]] void refuse(const std::string& message, const std::string& hint = {}) {
  throw ApiError(400, "P0001", message, {}, hint);
}

bool blank(const json::value& v) {
  return v.is_null() || (v.is_string() && v.get_string().empty()) || (v.is_array() && v.get_array().empty());
}

double as_double(const json::value& v) {
  if (v.is_int64()) return static_cast<double>(v.get_int64());
  if (v.is_uint64()) return static_cast<double>(v.get_uint64());
  return v.get_double();
}

// What the client sends back as it read it is no change: the same value in
// the column's stored form, a number written otherwise, or an empty value
// for an empty one.
bool same(const store::Table& table, const std::string& column, const json::value& incoming, const store::Row& stored) {
  const store::Column* c = table.find(column);
  json::value next = c ? store::coerce(table, *c, incoming) : incoming;
  auto* before = stored.if_contains(column);
  json::value was = before ? *before : json::value(nullptr);
  if (next.is_number() && was.is_number()) return as_double(next) == as_double(was);
  if (blank(next) && blank(was)) return true;
  return next == was;
}

}  // namespace

std::string invoice_locking_quote(store::Transaction& tx, const std::string& user_id, const json::value& quote_id) {
  if (!quote_id.is_string()) return {};
  store::Select q;
  q.table = "factures";
  q.columns = {"numero", "statut", "avoir_de"};
  q.filters = {store::eq("user_id", json::value(user_id)), store::eq("devis_id", quote_id)};
  for (const auto& invoice : tx.select(q))
    if (is_locked_invoice_status(store::text_field(invoice, "statut")) || !store::text_field(invoice, "avoir_de").empty())
      return store::text_field(invoice, "numero");
  return {};
}

void check_quote_change(store::Transaction& tx, const store::Table& table, const store::Row& stored,
                        const store::Row& values) {
  if (table.name != "devis" || !stored.contains("id")) return;
  std::string invoice;
  bool looked = false;
  for (const auto& [key, value] : values) {
    std::string column(key);
    if (column == "updated_at" || same(table, column, value, stored)) continue;
    if (!looked) {
      invoice = invoice_locking_quote(tx, store::text_field(stored, "user_id"), stored.at("id"));
      looked = true;
    }
    if (invoice.empty()) return;
    // Its status moves on (accepted once invoiced), never back to draft.
    if (column == "statut" && value.is_string() && value.get_string() != "brouillon" && !value.get_string().empty())
      continue;
    // A quote invoiced while still a draft takes its own number when accepted.
    if (column == "numero" && is_draft_number(stored.at("numero")) && !is_draft_number(value)) continue;
    // The company as it stood, for a quote written before it was kept.
    if (column == "emetteur_snapshot" && blank(stored.at("emetteur_snapshot"))) continue;
    refuse("Devis verrouillé : la facture émise " + invoice + " a été établie à partir de ce devis ; le champ " + column +
               " ne peut plus être modifié.",
           "Créez un nouveau devis pour d'autres travaux.");
  }
}

void check_quote_delete(store::Transaction& tx, const store::Table& table, const std::vector<store::Filter>& filters) {
  if (table.name != "devis") return;
  store::Select q;
  q.table = table.name;
  q.columns = {"id", "user_id"};
  q.filters = filters;
  for (const auto& quote : tx.select(q)) {
    std::string invoice = invoice_locking_quote(tx, store::text_field(quote, "user_id"), quote.at("id"));
    if (!invoice.empty())
      refuse("Suppression interdite : la facture émise " + invoice + " a été établie à partir de ce devis.");
  }
}

}  // namespace tolvane::server::rest
