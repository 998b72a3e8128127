/*
 * Refuses document and counter writes that break business rules, by throwing ApiError before the
 * write is applied. check_new_row covers inserts, check_update runs the row checks on each stored
 * row an update's filters match, and check_delete guards deletions. Values are compared in the
 * form the column would store them, so a client sending back what is already there passes while a
 * real change is refused. Issued invoices and credit notes may change only life-cycle columns, and
 * a cancelled invoice stays linked to its credit note. Definitive numbers stay, counters only rise
 * within bounds, and key columns never change.
 */
#include "rest/document_rules.h"

#include <boost/json.hpp>

#include <algorithm>
#include <cctype>

#include "rest/api_error.h"
#include "rest/issued_numbers.h"
#include "rest/quote_lock.h"
#include "store/values.h"

namespace tolvane::server::rest {

namespace json = boost::json;

namespace {

// Statuses after which an invoice's content is frozen. A statut change on such an invoice is
// allowed only to another status in this list.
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

// Refusals answer 400 with code P0001, carrying an optional hint.
[[noreturn]] void refuse(const std::string& message, const std::string& hint = {}) {
  throw ApiError(400, "P0001", message, {}, hint);
}

// The value as the column would store it, to tell a real change from a
// client sending back what is already there.
json::value stored_form(const store::Table& table, const std::string& column, const json::value& v) {
  // A column the table does not know is compared as sent.
  const store::Column* c = table.find(column);
  return c ? store::coerce(table, *c, v) : v;
}

// Numbers compare by value across JSON kinds, so a stored integer 120 and a sent 120.0 are the
// same. as_double's final get_double is reached only after both values passed is_number.
bool same_number(const json::value& a, const json::value& b) {
  auto as_double = [](const json::value& v) {
    if (v.is_int64()) return static_cast<double>(v.get_int64());
    if (v.is_uint64()) return static_cast<double>(v.get_uint64());
    return v.get_double();
  };
  return a.is_number() && b.is_number() && as_double(a) == as_double(b);
}

// A column missing from the stored row counts as null. Apart from equal numbers, the coerced value
// must equal the stored one exactly to count as no change.
bool changes(const store::Table& table, const store::Row& stored, const std::string& column, const json::value& v) {
  json::value incoming = stored_form(table, column, v);
  auto* current = stored.if_contains(column);
  json::value before = current ? *current : json::value(nullptr);
  if (same_number(incoming, before)) return false;
  return incoming != before;
}

// blank treats null or an empty string as absent. blank_text also treats whitespace-only text as
// absent, but any non-string value, such as a number, as present.
bool blank(const json::value* v) { return !v || v->is_null() || (v->is_string() && v->get_string().empty()); }

bool blank_text(const json::value* v) {
  if (!v || v->is_null()) return true;
  if (!v->is_string()) return false;
  for (char c : v->get_string())
    if (!std::isspace(static_cast<unsigned char>(c))) return false;
  return true;
}

// The status a new row gets when it names none, as the table's default.
std::string status_of_row(const store::Table& table, const store::Row& row) {
  // The row's own statut wins. Otherwise the fallback follows the table's default, so a new
  // invoice that names no status is treated as issued (emise), not as a draft.
  auto* v = row.if_contains("statut");
  if (v && v->is_string()) return std::string(v->get_string());
  return table.name == "factures" ? "emise" : "brouillon";
}

// A quote or invoice past draft is issued under its number: it must have one.
void check_issued_has_number(const store::Table& table, const store::Row& row) {
  if (table.name != "devis" && table.name != "factures") return;
  // Drafts may have no number. For any other status, a missing, null or whitespace-only numero is
  // refused with 23514.
  if (status_of_row(table, row) == "brouillon" || !blank_text(row.if_contains("numero"))) return;
  throw ApiError(400, "23514", "Un document emis doit porter un numero : le numero est vide.",
                 {}, "Verifiez le format de numerotation dans Parametres > Numerotation.");
}

// A credit note is issued from the moment it exists.
bool is_credit_note(const store::Row& row) { return !store::text_field(row, "avoir_de").empty(); }

// The check applies to the coerced value, which must come out as an integer from 0 to
// kMaxCounterValue; anything else is refused with 22003.
void check_counter_value(const store::Table& table, const json::value& v) {
  json::value n = stored_form(table, "valeur", v);
  if (!n.is_int64() || n.get_int64() < 0 || n.get_int64() > kMaxCounterValue)
    throw ApiError(400, "22003", "Valeur de compteur hors limites : de 0 a 999999999.");
}

// The row's primary key is what other rows and next_numero know it by.
void check_key_kept(const store::Table& table, const store::Row& stored, const store::Row& values) {
  // Only key columns present in the values and really different from the stored row are refused,
  // so an upsert that repeats the key passes.
  for (const auto& column : table.primary_key) {
    auto* v = values.if_contains(column);
    if (!v || !changes(table, stored, column, *v)) continue;
    if (table.name == "compteurs")
      refuse("La cle d'un compteur ne peut pas changer : ses numeros resteraient reutilisables.");
    refuse("L'identifiant d'une ligne existante ne peut pas changer.");
  }
}

// An invoice cancelled by a credit note and that credit note stay a pair:
// the invoice's status and payment no longer move, the credit note keeps
// naming the invoice it cancels. Sending back the stored value is harmless.
void check_credit_note_pair(const store::Table& table, const store::Row& stored, const store::Row& values) {
  // Either marker makes the row cancelled: statut annulee, or a non-empty annulee_par.
  bool cancelled = store::text_field(stored, "statut") == "annulee" || !store::text_field(stored, "annulee_par").empty();
  if (cancelled) {
    for (const char* column : {"statut", "date_paiement", "mode_paiement", "annulee_par"}) {
      auto* v = values.if_contains(column);
      // A column the values do not name is skipped. So is a blank value over a blank stored one,
      // such as date_paiement null on an invoice that was never paid.
      if (!v || (blank(v) && blank(stored.if_contains(column)))) continue;
      // annulee_par is guarded only once it is set, so a row marked annulee without a link can
      // still receive one.
      if (std::string_view(column) == "annulee_par" && store::text_field(stored, "annulee_par").empty()) continue;
      if (changes(table, stored, column, *v)) refuse("Facture annulee par un avoir : son statut ne peut plus changer.");
    }
  }
  auto* avoir_de = values.if_contains("avoir_de");
  // Only a row already naming an invoice is held. Sending back the same id passes, while null or
  // another id is refused.
  if (avoir_de && !store::text_field(stored, "avoir_de").empty() && changes(table, stored, "avoir_de", *avoir_de))
    refuse("Un avoir reste attache a la facture qu'il annule.");
}

// Reads, in the same transaction, the stored rows the write's filters select, as they stand before
// the write.
store::Rows rows_matching(store::Transaction& tx, const store::Table& table, const std::vector<store::Filter>& filters) {
  store::Select q;
  q.table = table.name;
  q.filters = filters;
  return tx.select(q);
}

}  // namespace

// Null, empty, exactly BROUILLON, or text starting with BROUILLON- count as draft numbers. Any
// other value, including a non-string, is treated as definitive.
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
  check_key_kept(table, stored, values);
  // A counter may not go below its stored integer or become null, so numbers already given cannot
  // be reused. For example, with 12 stored, 11 is refused and 12 or 13 pass. The bound check
  // follows.
  if (table.name == "compteurs") {
    auto* v = values.if_contains("valeur");
    auto* before = stored.if_contains("valeur");
    if (v) {
      json::value next = stored_form(table, "valeur", *v);
      if (before && before->is_int64() && (next.is_null() || (next.is_int64() && next.get_int64() < before->get_int64())))
        refuse("Impossible de diminuer un compteur deja utilise. Choisissez un numero superieur.");
      check_counter_value(table, *v);
    }
    return;
  }
  if (table.name != "devis" && table.name != "factures") return;

  std::string statut = store::text_field(stored, "statut");
  if (table.name == "factures") check_credit_note_pair(table, stored, values);
  // The content lock applies to invoices in a locked status and to every credit note, whatever its
  // status.
  if (table.name == "factures" && (is_locked_invoice_status(statut) || is_credit_note(stored))) {
    for (const auto& [key, value] : values) {
      std::string column(key);
      // statut may move only among locked statuses, for example emise to payee. Moving to
      // brouillon or any other status is refused, while sending the current status is not a
      // change.
      if (column == "statut") {
        json::value next = stored_form(table, column, value);
        if (!changes(table, stored, column, value)) continue;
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
  // The number is fixed once the document is past draft and its stored number is not a draft one.
  // A draft status or a BROUILLON number can still be renumbered.
  if (numero && statut != "brouillon" && !is_draft_number(stored.contains("numero") ? stored.at("numero") : json::value()) &&
      changes(table, stored, "numero", *numero))
    refuse("Le numero definitif d'un document emis ne peut plus changer.");

  // The row as it would stand; one already without a number (written before
  // this rule) may still move along its life cycle.
  store::Row after = stored;
  // Values are coerced before merging, so the number check sees what would be stored.
  for (const auto& [key, value] : values) after[key] = stored_form(table, std::string(key), value);
  // An issued row that is already without a number skips the check, so it can still move along its
  // life cycle. Any other row must still hold a number after the change; clearing numero on an
  // issued quote is refused, for example.
  bool was_blank = status_of_row(table, stored) != "brouillon" && blank_text(stored.if_contains("numero"));
  if (!was_blank) check_issued_has_number(table, after);
}

void check_new_row(const store::Table& table, const store::Row& row) {
  if (table.name == "compteurs") {
    if (auto* v = row.if_contains("valeur")) check_counter_value(table, *v);
    return;
  }
  check_issued_has_number(table, row);
}

void check_update(store::Transaction& tx, const store::Table& table, const std::vector<store::Filter>& filters,
                  const store::Row& values) {
  // Stored rows are loaded only for the three document tables, or on any table when the values
  // name a key column, which check_key_kept then guards.
  bool touches_key = std::any_of(table.primary_key.begin(), table.primary_key.end(),
                                 [&](const std::string& c) { return values.contains(c); });
  if (table.name != "devis" && table.name != "factures" && table.name != "compteurs" && !touches_key) return;
  for (const auto& stored : rows_matching(tx, table, filters)) {
    check_row_change(table, stored, values);
    check_quote_change(tx, table, stored, values);
    check_issued_change(tx, table, stored, values);
  }
}

void check_delete(store::Transaction& tx, const store::Table& table, const std::vector<store::Filter>& filters) {
  if (table.name == "compteurs") {
    // A single matched counter blocks the whole delete; filters that match no counter pass.
    if (!rows_matching(tx, table, filters).empty())
      refuse("Un compteur de numerotation ne peut pas etre supprime : ses numeros resteraient reutilisables.");
    return;
  }
  // The quote rules run first for every table. For factures, each matched row must have draft
  // status, must not be a credit note, and must carry a draft number; otherwise the whole delete
  // is refused.
  check_quote_delete(tx, table, filters);
  if (table.name != "factures") return;
  for (const auto& stored : rows_matching(tx, table, filters)) {
    bool draft = store::text_field(stored, "statut") == "brouillon" && !is_credit_note(stored) &&
                 is_draft_number(stored.contains("numero") ? stored.at("numero") : json::value());
    if (!draft) refuse("Suppression interdite : seules les factures brouillon non emises peuvent etre supprimees.");
  }
}

}  // namespace tolvane::server::rest
