/*
 * Provides two operator RPCs over an account's invoices. The first is a text search over invoice
 * number, client names and title. The second returns an issued invoice to draft status. Both run
 * inside run_as_operator, so each call is checked against the active operator list and audited in
 * the same transaction. advice_for maps a status to a recommended support action, a permission
 * flag and a reason: search reports it for each result, and back_to_draft uses the same flag to
 * decide whether the change may happen.
 */
#include <boost/json.hpp>

#include <map>

#include "common/clock.h"
#include "rest/admin/admin.h"
#include "rest/api_error.h"
#include "rest/numbering_rules.h"

namespace tolvane::server::rest::admin {

namespace json = boost::json;

namespace {

// Longer than any invoice number or client name searched for.
constexpr std::size_t kMaxQueryChars = 100;

// allowed is true only for the statuses back_to_draft may act on; action and reason are literals
// sent back to the client as they are.
struct Advice {
  const char* action;
  bool allowed;
  const char* reason;
};

// What support may do with an invoice, by its status.
Advice advice_for(const std::string& statut) {
  if (statut == "brouillon")
    return {"modifier_brouillon", false, "La facture est encore brouillon : le client peut la modifier lui-meme."};
  if (statut == "emise" || statut == "envoyee" || statut == "en_retard")
    return {"retour_brouillon", true, "Retour brouillon SAV autorise si la facture n est pas payee."};
  if (statut == "payee") return {"avoir_obligatoire", false, "Facture payee : avoir obligatoire, pas de retour brouillon."};
  // Any status not listed above, an empty one included, lands here and is never correctable.
  return {"aucune_modification", false, "Facture annulee ou statut non corrigeable directement."};
}

json::value search(store::Store& store, const auth::Caller& caller, const json::object& params) {
  only_params(params, {"p_user_id", "p_query"});
  std::string user = uuid_param(params, "p_user_id");
  std::string query = text_param(params, "p_query", false);
  // Trims spaces and tabs on both sides; an all-blank query ends up empty, because
  // find_last_not_of gives npos and npos + 1 is 0, and then fails the length check.
  query.erase(0, query.find_first_not_of(" \t"));
  query.erase(query.find_last_not_of(" \t") + 1);
  // The minimum is measured in bytes by size().
  if (query.size() < 2)
    throw ApiError(400, "22023", "Renseigne au moins 2 caracteres : numero de facture ou nom de client.");
  if (char_count(query) > kMaxQueryChars)
    throw ApiError(400, "22023", "La recherche est trop longue (" + std::to_string(kMaxQueryChars) + " caractères au plus).");
  // Matching lowers both sides byte by byte through std::tolower, so it ignores case the same way
  // for the needle and the haystack.
  std::string needle = lower(query);
  return run_as_operator(store, caller, "admin_search_factures", [&](store::Transaction& tx, const Operator&, AuditEntry& a) {
    require_account(tx, user);
    a.cible_table = "factures";
    a.detail = {{"user_id", user}, {"recherche", query}};
    // Clients are loaded once into a map keyed by id, so each invoice finds its client without a
    // query per row.
    std::map<std::string, store::Row> clients;
    store::Select cq;
    cq.table = "clients";
    cq.filters = {store::eq("user_id", json::value(user))};
    for (auto& c : tx.select(cq)) clients[store::text_field(c, "id")] = c;
    store::Select fq;
    fq.table = "factures";
    fq.filters = {store::eq("user_id", json::value(user))};
    // Invoices are read newest first by created_at, so the cap of 50 keeps the most recent
    // matches.
    fq.orders = {{"created_at", false, {}}};
    json::array out;
    for (const auto& f : tx.select(fq)) {
      const store::Row* client = nullptr;
      if (auto it = clients.find(store::text_field(f, "client_id")); it != clients.end()) client = &it->second;
      // The display name prefers entreprise and falls back to nom; an invoice whose client is not
      // found gets an empty name and a null client_nom.
      std::string name = client ? (store::text_field(*client, "entreprise").empty() ? store::text_field(*client, "nom") : store::text_field(*client, "entreprise")) : "";
      // The fields are joined with spaces, so a query may span two of them: number F26 and client
      // Dupont give the haystack "f26 dupont dupont ...", which "f26 dupont" matches.
      std::string haystack = lower(store::text_field(f, "numero") + " " + name + " " + (client ? store::text_field(*client, "nom") : "") + " " + store::text_field(f, "titre"));
      if (haystack.find(needle) == std::string::npos) continue;
      Advice adv = advice_for(store::text_field(f, "statut"));
      out.push_back(json::object{{"id", f.at("id")}, {"numero", f.at("numero")}, {"titre", f.at("titre")},
                                 {"statut", f.at("statut")}, {"total_ttc", f.at("total_ttc")},
                                 {"client_nom", client ? json::value(name) : json::value(nullptr)},
                                 {"client_email", client ? client->at("email") : json::value(nullptr)},
                                 {"action_recommandee", adv.action}, {"correction_autorisee", adv.allowed},
                                 {"raison", adv.reason}});
      // The scan stops at 50 matches; the audit then records how many rows were returned.
      if (out.size() >= 50) break;
    }
    a.detail["resultats"] = out.size();
    return json::value(std::move(out));
  });
}

json::value back_to_draft(store::Store& store, const auth::Caller& caller, const json::object& params) {
  only_params(params, {"p_facture_id"});
  std::string id = uuid_param(params, "p_facture_id");
  return run_as_operator(store, caller, "admin_retour_brouillon", [&](store::Transaction& tx, const Operator&, AuditEntry& a) {
    store::Select q;
    q.table = "factures";
    q.filters = {store::eq("id", json::value(id))};
    store::Rows rows = tx.select(q);
    // An unknown id throws before any write, so write_audit is not reached for this call.
    if (rows.empty()) throw ApiError(404, "P0002", "Facture introuvable.");
    const store::Row& f = rows[0];
    std::string before = store::text_field(f, "statut");
    Advice adv = advice_for(before);
    // Besides the status rule, an invoice cancelled by another (annulee_par) or that is itself a
    // credit note (avoir_de) is refused even when its status would allow the change.
    if (!adv.allowed || !store::text_field(f, "annulee_par").empty() || !store::text_field(f, "avoir_de").empty())
      throw ApiError(400, "P0001", adv.allowed ? "Un avoir ou une facture annulee ne repasse pas en brouillon." : adv.reason);
    store::Update up;
    up.table = "factures";
    up.values = {{"statut", "brouillon"}, {"updated_at", now_iso()}};
    // The update reuses the lookup's id filter, so it touches exactly the invoice just checked.
    up.filters = q.filters;
    tx.update(up);
    a.cible_table = "factures";
    a.cible_id = id;
    a.detail = {{"user_id", f.at("user_id")}, {"numero", f.at("numero")}, {"statut_avant", before}};
    return json::value(json::object{{"numero", f.at("numero")}, {"statut_avant", before}});
  });
}

}  // namespace

void add_invoice_functions(RpcRegistry& registry) {
  registry.add("admin_search_factures", search);
  registry.add("admin_retour_brouillon", back_to_draft);
}

}  // namespace tolvane::server::rest::admin
