#include "rest/credit_note.h"

#include <boost/json.hpp>

#include <ctime>

#include "common/clock.h"
#include "common/ids.h"
#include "rest/api_error.h"
#include "rest/line_totals.h"

namespace tolvane::server::rest {

namespace json = boost::json;

namespace {

// Columns the credit note takes from the invoice it cancels.
const char* const kCopied[] = {"client_id", "devis_id", "devis_numero", "chantier_id", "bon_commande", "titre",
                               "penalites_retard", "cgv"};

std::string local_date() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  return buf;
}

[[noreturn]] void refuse(const std::string& message) { throw ApiError(400, "P0001", message); }

json::value creer_avoir_facture(store::Store& store, const auth::Caller& caller, const json::object& params) {
  auto* id = params.if_contains("p_facture_id");
  auto* numero = params.if_contains("p_numero");
  auto* lignes = params.if_contains("p_lignes");
  auto* snapshot = params.if_contains("p_emetteur_snapshot");
  if (!id || !id->is_string() || !is_uuid(id->get_string())) refuse("p_facture_id doit etre l'identifiant d'une facture.");
  if (!numero || !numero->is_string() || numero->get_string().empty() || numero->get_string().size() > 100)
    refuse("p_numero doit etre le numero de l'avoir.");
  if (!lignes || !lignes->is_array()) refuse("p_lignes doit etre la liste des lignes de l'avoir.");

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

    json::array lines = lignes->get_array();
    Totals totals = apply_totals(lines);
    std::string today = local_date();
    store::Row avoir{{"user_id", caller.user_id},
                     {"numero", *numero},
                     {"statut", "emise"},
                     {"avoir_de", invoice.at("id")},
                     {"lignes", lines},
                     {"sous_total_ht", euros(totals.ht)},
                     {"total_tva", euros(totals.tva)},
                     {"total_ttc", euros(totals.ttc)},
                     {"date_emission", today},
                     {"date_echeance", today},
                     {"emetteur_snapshot", snapshot && !snapshot->is_null() ? *snapshot : invoice.at("emetteur_snapshot")},
                     {"facturx_generated", false}};
    for (const char* c : kCopied) avoir[c] = invoice.at(c);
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
