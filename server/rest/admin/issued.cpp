/*
 * Scans all of an account's quotes and invoices and keeps, for each counter key, the highest
 * counter value read back from an issued number. Draft numbers, dates that are not ten characters
 * long, dates that fail to parse and numbers that do not follow the kind's pattern are skipped.
 * Invoices with avoir_de set are counted under the avoirs kind.
 */
#include "rest/admin/issued.h"

#include <boost/json.hpp>

#include <ctime>

#include "rest/admin/numbering.h"
#include "rest/document_rules.h"

namespace tolvane::server::rest::admin {

namespace json = boost::json;

std::map<std::string, IssuedMax> highest_issued(store::Transaction& tx, const std::string& user,
                                                const json::value& numbering) {
  std::map<std::string, IssuedMax> highest;
  for (const char* table : {"devis", "factures"}) {
    store::Select q;
    q.table = table;
    q.columns = {"numero", "date_emission", "avoir_de"};
    // Quotes are read without avoir_de, so on that table the kind is decided by the table name
    // alone.
    if (std::string(table) == "devis") q.columns = {"numero", "date_emission"};
    q.filters = {store::eq("user_id", json::value(user))};
    for (const auto& d : tx.select(q)) {
      if (is_draft_number(d.at("numero"))) continue;
      std::string kind = std::string(table) == "devis" ? "devis" : (store::text_field(d, "avoir_de").empty() ? "factures" : "avoirs");
      std::string date = store::text_field(d, "date_emission");
      // Only a ten-character date such as YYYY-MM-DD is read; positions 0-3, 5-6 and 8-9 give the
      // year, month and day.
      if (date.size() != 10) continue;
      std::string numero = store::text_field(d, "numero");
      NumberingConfig cfg = numbering_config(numbering, kind);
      auto value = counter_value(cfg, numero);
      if (!value) continue;
      std::tm tm{};
      try {
        tm.tm_year = std::stoi(date.substr(0, 4)) - 1900;
        tm.tm_mon = std::stoi(date.substr(5, 2)) - 1;
        tm.tm_mday = std::stoi(date.substr(8, 2));
      } catch (...) {
        continue;
      }
      // The key pairs the document's issue date with the kind's period through counter_key, the
      // same function reset_counter uses, so both sides name a period alike.
      IssuedMax& max = highest[counter_key(kind, cfg.period, tm)];
      // On equal values the first number seen is kept.
      if (*value > max.value) max = {*value, numero};
    }
  }
  return highest;
}

}  // namespace tolvane::server::rest::admin
