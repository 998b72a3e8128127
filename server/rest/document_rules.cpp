#include "rest/document_rules.h"

#include <boost/json.hpp>

#include <algorithm>

#include "rest/api_error.h"
#include "store/values.h"

namespace tolvane::server::rest {

namespace json = boost::json;

namespace {

const char* const kLockedStatuses[] = {"emise", "envoyee", "payee", "en_retard", "annulee"};

// What may still change on an issued invoice: its life cycle, not its content.
const char* const kLifeCycleColumns[] = {"statut",         "date_paiement",     "mode_paiement",
                                         "annulee_par",    "chorus_status",     "chorus_id_depot",
                                         "chorus_date_envoi", "chorus_commentaire", "pdp_status",
                                         "updated_at"};

bool is_life_cycle(const std::string& column) {
  return std::any_of(std::begin(kLifeCycleColumns), std::end(kLifeCycleColumns),
                     [&](const char* c) { return column == c; });
}

[[noreturn]] void refuse(const std::string& message, const std::string& hint = {}) {
  throw ApiError(400, "P0001", message, {}, hint);
}

// The value as the column would store it, to tell a real change from a
// client sending back what is already there.
json::value stored_form(const store::Table& table, const std::string& column, const json::value& v) {
  const store::Column* c = table.find(column);
  return c ? store::coerce(table, *c, v) : v;
}

bool same_number(const json::value& a, const json::value& b) {
  auto as_double = [](const json::value& v) {
    if (v.is_int64()) return static_cast<double>(v.get_int64());
    if (v.is_uint64()) return static_cast<double>(v.get_uint64());
    return v.get_double();
  };
  return a.is_number() && b.is_number() && as_double(a) == as_double(b);
}

bool changes(const store::Table& table, const store::Row& stored, const std::string& column, const json::value& v) {
  json::value incoming = stored_form(table, column, v);
  auto* current = stored.if_contains(column);
  json::value before = current ? *current : json::value(nullptr);
  if (same_number(incoming, before)) return false;
  return incoming != before;
}

bool blank(const json::value* v) { return !v || v->is_null() || (v->is_string() && v->get_string().empty()); }

// An invoice cancelled by a credit note and that credit note stay a pair:
// the invoice's status and payment no longer move, the credit note keeps
// naming the invoice it cancels. Sending back the stored value is harmless.
void check_credit_note_pair(const store::Table& table, const store::Row& stored, const store::Row& values) {
  bool cancelled = store::text_field(stored, "statut") == "annulee" || !store::text_field(stored, "annulee_par").empty();
  if (cancelled) {
    for (const char* column : {"statut", "date_paiement", "mode_paiement", "annulee_par"}) {
      auto* v = values.if_contains(column);
      if (!v || (blank(v) && blank(stored.if_contains(column)))) continue;
      if (std::string_view(column) == "annulee_par" && store::text_field(stored, "annulee_par").empty()) continue;
      if (changes(table, stored, column, *v)) refuse("Facture annulee par un avoir : son statut ne peut plus changer.");
    }
  }
  auto* avoir_de = values.if_contains("avoir_de");
  if (avoir_de && !store::text_field(stored, "avoir_de").empty() && changes(table, stored, "avoir_de", *avoir_de))
    refuse("Un avoir reste attache a la facture qu'il annule.");
}

store::Rows rows_matching(store::Transaction& tx, const store::Table& table, const std::vector<store::Filter>& filters) {
  store::Select q;
  q.table = table.name;
  q.filters = filters;
  return tx.select(q);
}

}  // namespace

bool is_draft_number(const json::value& numero) {
  if (numero.is_null()) return true;
  if (!numero.is_string()) return false;
  std::string_view n = numero.get_string();
  return n.empty() || n == "BROUILLON" || n.rfind("BROUILLON-", 0) == 0;
}

bool is_locked_invoice_status(std::string_view statut) {
  return std::any_of(std::begin(kLockedStatuses), std::end(kLockedStatuses),
                     [&](const char* s) { return statut == s; });
}

void check_row_change(const store::Table& table, const store::Row& stored, const store::Row& values) {
  if (table.name == "compteurs") {
    auto* v = values.if_contains("valeur");
    auto* before = stored.if_contains("valeur");
    if (v && before && before->is_int64()) {
      json::value next = stored_form(table, "valeur", *v);
      if (next.is_null() || (next.is_int64() && next.get_int64() < before->get_int64()))
        refuse("Impossible de diminuer un compteur deja utilise. Choisissez un numero superieur.");
    }
    return;
  }
  if (table.name != "devis" && table.name != "factures") return;

  std::string statut = store::text_field(stored, "statut");
  if (table.name == "factures") check_credit_note_pair(table, stored, values);
  if (table.name == "factures" && is_locked_invoice_status(statut)) {
    for (const auto& [key, value] : values) {
      std::string column(key);
      if (column == "statut") {
        json::value next = stored_form(table, column, value);
        if (!next.is_string() || !is_locked_invoice_status(next.get_string()))
          refuse("Une facture emise ne peut pas repasser en brouillon.",
                 "Corrigez-la par un avoir, ou demandez un retour brouillon au support.");
      } else if (!is_life_cycle(column) && changes(table, stored, column, value)) {
        refuse("Facture emise : le champ " + column + " ne peut plus etre modifie.",
               "Une facture emise se corrige par un avoir.");
      }
    }
  }
  // A definitive number, once given, stays.
  auto* numero = values.if_contains("numero");
  if (numero && statut != "brouillon" && !is_draft_number(stored.contains("numero") ? stored.at("numero") : json::value()) &&
      changes(table, stored, "numero", *numero))
    refuse("Le numero definitif d'un document emis ne peut plus changer.");
}

void check_update(store::Transaction& tx, const store::Table& table, const std::vector<store::Filter>& filters,
                  const store::Row& values) {
  if (table.name != "devis" && table.name != "factures" && table.name != "compteurs") return;
  for (const auto& stored : rows_matching(tx, table, filters)) check_row_change(table, stored, values);
}

void check_delete(store::Transaction& tx, const store::Table& table, const std::vector<store::Filter>& filters) {
  if (table.name == "compteurs") {
    if (!rows_matching(tx, table, filters).empty())
      refuse("Un compteur de numerotation ne peut pas etre supprime : ses numeros resteraient reutilisables.");
    return;
  }
  if (table.name != "factures") return;
  for (const auto& stored : rows_matching(tx, table, filters)) {
    bool draft = store::text_field(stored, "statut") == "brouillon" &&
                 is_draft_number(stored.contains("numero") ? stored.at("numero") : json::value());
    if (!draft) refuse("Suppression interdite : seules les factures brouillon non emises peuvent etre supprimees.");
  }
}

void check_upsert(store::Transaction& tx, const store::Table& table, const store::Rows& rows,
                  const std::vector<std::string>& conflict_columns, const std::string& owner_column,
                  const std::string& user_id) {
  if (table.name != "devis" && table.name != "factures" && table.name != "compteurs") return;
  for (const auto& row : rows) {
    std::vector<store::Filter> filters;
    bool complete = true;
    for (const auto& c : conflict_columns) {
      auto* v = row.if_contains(c);
      if (!v || v->is_null()) {
        complete = false;
        break;
      }
      filters.push_back(store::Filter{c, store::Op::eq, false, {*v}});
    }
    if (!complete) continue;
    filters.push_back(store::Filter{owner_column, store::Op::eq, false, {json::value(user_id)}});
    for (const auto& stored : rows_matching(tx, table, filters)) check_row_change(table, stored, row);
  }
}

}  // namespace tolvane::server::rest
