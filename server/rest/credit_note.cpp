#include "rest/credit_note.h"

#include <boost/json.hpp>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "common/clock.h"
#include "common/ids.h"
#include "rest/api_error.h"
#include "rest/issued_numbers.h"
#include "rest/numbering_rules.h"

namespace tolvane::server::rest {

namespace json = boost::json;

namespace {

// Columns the credit note takes from the invoice it cancels.
const char* const kCopied[] = {"client_id", "devis_id", "devis_numero", "chantier_id", "bon_commande", "titre",
                               "penalites_retard", "cgv"};
// The VAT case and nature of the invoice hold for its credit note (a
// database still without these columns has nothing to copy).
const char* const kCopiedIfPresent[] = {"cas_tva", "nature_operation"};

// Amounts of a line that change sign; everything else is kept as invoiced.
const char* const kLineAmounts[] = {"prix_unitaire_ht", "total_ht", "total_ttc", "retenue_garantie_montant"};

// Document totals, as the invoice stored them.
const char* const kDocumentTotals[] = {"sous_total_ht", "total_tva", "total_ttc"};


[[noreturn]] void refuse(const std::string& message) { throw ApiError(400, "P0001", message); }

std::optional<double> number_of(const json::value& v) {
  if (v.is_int64()) return static_cast<double>(v.get_int64());
  if (v.is_uint64()) return static_cast<double>(v.get_uint64());
  if (v.is_double()) return v.get_double();
  if (v.is_string()) {
    std::string text(v.get_string());
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    double d = std::strtod(text.c_str(), &end);
    if (*end != '\0' || errno == ERANGE || !std::isfinite(d)) return std::nullopt;
    return d;
  }
  return std::nullopt;
}

// The opposite amount, exactly: no rounding, and zero stays 0 rather than -0.
json::value negated(const json::value& v) {
  if (v.is_int64()) return json::value(-v.get_int64());
  std::optional<double> d = number_of(v);
  if (!d) return v;  // null or text that is no amount: kept as it is
  return *d == 0 ? json::value(0) : json::value(-*d);
}

json::array mirror_lines(const json::value& stored) {
  json::array out;
  if (!stored.is_array()) return out;
  for (const auto& item : stored.get_array()) {
    if (!item.is_object()) continue;
    json::object line = item.get_object();
    if (auto* id = line.if_contains("id"); id && id->is_string()) line["id"] = std::string(id->get_string()) + "-avoir";
    for (const char* key : kLineAmounts)
      if (auto* v = line.if_contains(key)) *v = negated(*v);
    out.push_back(std::move(line));
  }
  return out;
}

double negated_cents(const json::value& v) {
  std::optional<double> d = number_of(v);
  if (!d) return 0;
  std::int64_t cents = std::llround(*d * 100.0);
  return cents == 0 ? 0.0 : static_cast<double>(-cents) / 100.0;
}

// The credit note is the invoice's exact opposite, built from the stored
// invoice; what a client sends as lines is not trusted (p_lignes is ignored).
json::value creer_avoir_facture(store::Store& store, const auth::Caller& caller, const json::object& params) {
  auto* id = params.if_contains("p_facture_id");
  auto* numero = params.if_contains("p_numero");
  auto* snapshot = params.if_contains("p_emetteur_snapshot");
  if (!id || !id->is_string() || !is_uuid(id->get_string())) refuse("p_facture_id doit etre l'identifiant d'une facture.");
  if (!numero || !numero->is_string() || char_count(numero->get_string()) > kMaxNumeroChars ||
      std::all_of(numero->get_string().begin(), numero->get_string().end(),
                  [](char c) { return std::isspace(static_cast<unsigned char>(c)); }))
    refuse("p_numero doit etre le numero de l'avoir : un avoir emis porte un numero.");

  json::object result;
  store.write([&](store::Transaction& tx) {
    store::Select q;
    q.table = "factures";
    q.filters = {{"id", store::Op::eq, false, {*id}}, {"user_id", store::Op::eq, false, {json::value(caller.user_id)}}};
    store::Rows found = tx.select(q);
    // Another account's invoice answers as a missing one.
    if (found.empty()) refuse("Facture introuvable.");
    const store::Row& invoice = found[0];
    std::string statut = invoice.at("statut").is_string() ? std::string(invoice.at("statut").get_string()) : "";
    if (!invoice.at("avoir_de").is_null()) refuse("Impossible de creer un avoir sur un avoir.");
    if (statut == "annulee" || !invoice.at("annulee_par").is_null()) refuse("Cette facture est deja annulee par un avoir.");
    if (statut == "brouillon") refuse("Impossible de creer un avoir sur une facture brouillon : supprimez ou modifiez le brouillon.");
    if (statut != "emise" && statut != "envoyee" && statut != "payee" && statut != "en_retard")
      refuse("Seule une facture emise peut etre annulee par un avoir.");

    // No due date: a credit note is never a receivable, hence never overdue.
    store::Row avoir{{"user_id", caller.user_id},
                     {"numero", *numero},
                     {"statut", "emise"},
                     {"avoir_de", invoice.at("id")},
                     {"lignes", mirror_lines(invoice.at("lignes"))},
                     {"acomptes", json::array()},
                     {"date_emission", local_date()},
                     {"date_echeance", nullptr},
                     {"emetteur_snapshot", snapshot && !snapshot->is_null() ? *snapshot : invoice.at("emetteur_snapshot")},
                     {"facturx_generated", false}};
    for (const char* c : kDocumentTotals) avoir[c] = negated_cents(invoice.at(c));
    for (const char* c : kCopied) avoir[c] = invoice.at(c);
    for (const char* c : kCopiedIfPresent)
      if (auto it = invoice.find(c); it != invoice.end()) avoir[c] = it->value();
    check_issued_number(tx, *store.catalog().find("factures"), nullptr, avoir);
    store::Insert ins;
    ins.table = "factures";
    ins.rows = {avoir};
    ins.returning = true;
    store::Rows created = tx.insert(ins);  // a taken number fails here with 23505

    store::Update up;
    up.table = "factures";
    up.values = {{"statut", "annulee"}, {"annulee_par", created.at(0).at("id")}, {"updated_at", now_iso()}};
    up.filters = q.filters;
    up.returning = true;
    store::Rows cancelled = tx.update(up);
    result["avoir"] = created.at(0);
    result["facture"] = cancelled.at(0);
  });
  return result;
}

}  // namespace

void add_credit_note_function(RpcRegistry& registry) { registry.add("creer_avoir_facture", creer_avoir_facture); }

}  // namespace tolvane::server::rest
