/*
 * Serves three support RPCs about customer accounts: a listing of every account, a support sheet
 * for one account, and a checked patch of one account's profile. Each handler checks its
 * parameters first, then passes a lambda to run_as_operator, which runs it in one transaction
 * together with the operator check and the audit entry that the lambda fills. rows_of_user is the
 * shared reader for every per-account table. find_problems reads documents, clients and counters
 * in the sheet's own transaction, so the sheet and its problem list describe one state of the
 * store.
 */
#include <boost/json.hpp>

#include <algorithm>
#include <map>
#include <cmath>
#include <set>

#include "common/clock.h"
#include "rest/admin/admin.h"
#include "rest/admin/issued.h"
#include "rest/api_error.h"
#include "rest/numbering_rules.h"
#include "common/utf8_text.h"
#include "rest/document_rules.h"

namespace tolvane::server::rest::admin {

namespace json = boost::json;

namespace {

// Reads a money column as a double. An int64 is widened and a double is kept; a missing column,
// null or any other JSON kind counts as 0, so such a row adds nothing to a sum.
double amount(const store::Row& row, const char* column) {
  auto* v = row.if_contains(column);
  if (!v) return 0;
  if (v->is_int64()) return static_cast<double>(v->get_int64());
  if (v->is_double()) return v->get_double();
  return 0;
}

// The profils table is keyed by the account id itself, and every other table by user_id. profils
// and compteurs get no created_at ordering, and all other tables are ordered on created_at. An
// empty `columns` and an unset `limit` go into the Select unchanged.
store::Rows rows_of_user(store::Transaction& tx, const char* table, const std::string& user,
                         std::vector<std::string> columns = {}, std::optional<std::int64_t> limit = {}) {
  store::Select q;
  q.table = table;
  q.columns = std::move(columns);
  q.filters = {store::eq(std::string(table) == "profils" ? "id" : "user_id", json::value(user))};
  if (std::string(table) != "profils" && std::string(table) != "compteurs") q.orders = {{"created_at", false, {}}};
  q.limit = limit;
  return tx.select(q);
}

// Uses the company name when it is set. Otherwise it joins first and last name, with a space only
// when both are present: prenom "P" with nom "N" gives "P N", nom "N" alone gives "N", and all
// three empty give an empty string.
std::string client_name(const store::Row& c) {
  std::string e = store::text_field(c, "entreprise");
  if (!e.empty()) return e;
  std::string full = store::text_field(c, "prenom");
  std::string nom = store::text_field(c, "nom");
  if (!full.empty() && !nom.empty()) full += " ";
  return full + nom;
}

// Measured with char_count, not with the string's byte size.
constexpr std::size_t kMaxProfileTextChars = 2000;

// The profile fields support may correct for a user.
const char* const kEditableProfileFields[] = {
    "nom", "forme_juridique", "siret", "tva_intracommunautaire", "rcs_ville", "capital_social",
    "adresse", "code_postal", "ville", "telephone", "email", "taux_tva_defaut", "franchise_tva",
    "conditions_paiement_defaut", "penalites_retard_defaut", "escompte_defaut", "mediateur_nom", "mediateur_url"};

// admin_list_users takes no parameters, since only_params with an empty list refuses any. For each
// account it adds the profile's nom, siret, app_version and app_last_seen_at (each null when there
// is no profile row), the client count, and the count and sum of its invoices in statut payee.
json::value list_users(store::Store& store, const auth::Caller& caller, const json::object& params) {
  only_params(params, {});
  return run_as_operator(store, caller, "admin_list_users", [](store::Transaction& tx, const Operator&, AuditEntry& a) {
    // The target is the table alone; cible_id stays empty because the call spans every account.
    a.cible_table = "auth_users";
    store::Select users;
    users.table = "auth_users";
    users.columns = {"id", "email", "created_at"};
    users.orders = {{"created_at", false, {}}};
    json::array out;
    for (auto& u : tx.select(users)) {
      std::string id = store::text_field(u, "id");
      json::object row{{"id", id}, {"email", u.at("email")}};
      store::Rows profile = rows_of_user(tx, "profils", id, {"nom", "siret", "app_version", "app_last_seen_at"});
      for (const char* c : {"nom", "siret", "app_version", "app_last_seen_at"})
        row[c] = profile.empty() ? json::value(nullptr) : profile[0].at(c);
      row["nb_clients"] = tx.count("clients", {store::eq("user_id", json::value(id))});
      std::int64_t paid = 0;
      double total = 0;
      store::Select q;
      q.table = "factures";
      q.columns = {"total_ttc"};
      q.filters = {store::eq("user_id", json::value(id)), store::eq("statut", json::value("payee"))};
      // Paid invoices are read one by one rather than counted, so one pass gives both the count
      // and the sum. A non-numeric total still counts the invoice but adds 0.
      for (const auto& f : tx.select(q)) {
        ++paid;
        total += amount(f, "total_ttc");
      }
      row["nb_factures_payees"] = paid;
      // Rounded to cents: a sum of 1234.567 gives round(123456.7) = 123457, which becomes 1234.57.
      row["ca_total"] = std::round(total * 100) / 100;
      row["created_at"] = u.at("created_at");
      out.push_back(std::move(row));
    }
    a.detail["comptes"] = out.size();
    return json::value(std::move(out));
  });
}

// Problems support can act on: numbers, counters, dangling references.
json::array find_problems(store::Transaction& tx, const std::string& user, const store::Row* profile,
                          const std::set<std::string>& client_ids) {
  json::array problems;
  auto add = [&](const std::string& titre, const std::string& detail) {
    problems.push_back(json::object{{"titre", titre}, {"detail", detail}});
  };

  // Quotes and invoices each get their own duplicate map, so a quote and an invoice that share a
  // number are not reported.
  for (const char* table : {"devis", "factures"}) {
    std::map<std::string, int> seen;
    std::set<std::string> invoice_ids;
    store::Rows docs = rows_of_user(tx, table, user);
    // All invoice ids are gathered before the loop, so a credit note still matches an invoice
    // listed after it.
    if (std::string(table) == "factures")
      for (const auto& d : docs) invoice_ids.insert(store::text_field(d, "id"));
    for (const auto& d : docs) {
      std::string numero = store::text_field(d, "numero");
      std::string label = std::string(table) == "devis" ? "Le devis " : "La facture ";
      // Only definitive numbers go into the duplicate count. Repeats among numbers that
      // is_draft_number accepts are not reported.
      bool definitive = !is_draft_number(d.at("numero"));
      if (definitive) ++seen[numero];
      std::string client = store::text_field(d, "client_id");
      // An empty client_id is not reported. Only a set id that is absent from client_ids, which
      // holds every client of the account, gives an entry.
      if (!client.empty() && !client_ids.count(client))
        add("Client introuvable", label + numero + " pointe vers un client qui n'existe plus (" + client + ").");
      if (std::string(table) == "factures") {
        std::string origin = store::text_field(d, "avoir_de");
        if (!origin.empty() && !invoice_ids.count(origin))
          add("Facture d'origine introuvable", "L'avoir " + numero + " annule une facture qui n'existe plus (" + origin + ").");
        if (is_locked_invoice_status(store::text_field(d, "statut")) && d.at("emetteur_snapshot").is_null())
          add("Profil non fige", "La facture emise " + numero + " n'a pas de profil emetteur fige.");
      }
    }
    // One entry per number, with its count: a number seen 3 times gives one entry reading "3
    // fois".
    for (const auto& [numero, n] : seen)
      if (n > 1)
        add("Numero en double", std::string(table == std::string("devis") ? "Le numero de devis " : "Le numero de facture ") +
                                    numero + " est utilise " + std::to_string(n) + " fois.");
  }
  std::map<std::string, long long> counters;
  // A counter key that has no row is read as 0 below.
  for (const auto& c : rows_of_user(tx, "compteurs", user)) counters[store::text_field(c, "cle")] = c.at("valeur").to_number<long long>();
  json::value numbering = profile ? profile->at("numbering_config") : json::value(nullptr);
  // Settings stored before the server checked them: numbers under them are
  // not compared with the counters.
  if (auto problem = numbering_config_problem(numbering))
    add("Numerotation invalide", *problem + " Corrigez le format dans Parametres > Numerotation.");
  // highest_issued gives, for each counter key, the highest value already issued and its number. A
  // counter below that value is reported: counter at 2 while a number of value 5 was issued gives
  // one entry, and an equal or higher counter passes.
  for (const auto& [key, max] : highest_issued(tx, user, numbering)) {
    long long counter = counters.count(key) ? counters[key] : 0;
    if (counter < max.value)
      add("Compteur en retard", "Le compteur " + key + " vaut " + std::to_string(counter) + " alors que le numero " +
                                    max.numero + " (valeur " + std::to_string(max.value) + ") a deja ete emis.");
  }
  return problems;
}

// require_account refuses an unknown id before anything is read. The sheet holds the full profile
// row or null, every counter, at most 200 clients, the first 20 quotes and 20 invoices and 200
// sites in rows_of_user's order, and the problem list.
json::value user_support(store::Store& store, const auth::Caller& caller, const json::object& params) {
  only_params(params, {"p_user_id"});
  std::string user = uuid_param(params, "p_user_id");
  return run_as_operator(store, caller, "admin_get_user_support", [&](store::Transaction& tx, const Operator&, AuditEntry& a) {
    require_account(tx, user);
    a.cible_table = "auth_users";
    a.cible_id = user;
    a.detail = {{"user_id", user}};
    json::object sheet;
    store::Rows profile = rows_of_user(tx, "profils", user);
    sheet["profil"] = profile.empty() ? json::value(nullptr) : json::value(profile[0]);
    json::array counters;
    for (auto& c : rows_of_user(tx, "compteurs", user, {"cle", "valeur"})) counters.push_back(std::move(c));
    sheet["compteurs"] = std::move(counters);

    // names and client_ids cover every client of the account, even though only 200 are listed.
    // This way client_nom and the missing-client check see all of them.
    std::map<std::string, std::string> names;
    std::set<std::string> client_ids;
    json::array clients;
    for (const auto& c : rows_of_user(tx, "clients", user)) {
      names[store::text_field(c, "id")] = client_name(c);
      client_ids.insert(store::text_field(c, "id"));
      if (clients.size() < 200)
        clients.push_back(json::object{{"id", c.at("id")}, {"entreprise", c.at("entreprise")}, {"nom", c.at("nom")},
                                       {"email", c.at("email")}, {"ville", c.at("ville")}});
    }
    auto name_of = [&](const store::Row& r) -> json::value {
      auto it = names.find(store::text_field(r, "client_id"));
      return it == names.end() ? json::value(nullptr) : json::value(it->second);
    };
    for (const char* table : {"devis", "factures"}) {
      json::array docs;
      for (const auto& d : rows_of_user(tx, table, user, {}, 20))
        docs.push_back(json::object{{"id", d.at("id")}, {"numero", d.at("numero")}, {"titre", d.at("titre")},
                                    {"client_nom", name_of(d)}, {"statut", d.at("statut")},
                                    {"total_ttc", d.at("total_ttc")}, {"date_emission", d.at("date_emission")}});
      sheet[std::string(table) == "devis" ? "derniers_devis" : "dernieres_factures"] = std::move(docs);
    }
    sheet["clients"] = std::move(clients);
    json::array sites;
    for (const auto& s : rows_of_user(tx, "chantiers", user, {}, 200))
      sites.push_back(json::object{{"id", s.at("id")}, {"nom", s.at("nom")}, {"statut", s.at("statut")},
                                   {"client_nom", name_of(s)}});
    sheet["chantiers"] = std::move(sites);
    // When the account has no profile row, the pointer is null and find_problems reads
    // numbering_config as null.
    sheet["problemes"] = find_problems(tx, user, profile.empty() ? nullptr : &profile[0], client_ids);
    return json::value(std::move(sheet));
  });
}

// A profile field as support may write it: text of a bounded length, the
// VAT rate as a percentage, the VAT exemption as a yes or no.
void check_profile_value(const std::string& field, const json::value& value) {
  if (field == "taux_tva_defaut") {
    // Any kind other than int or double becomes -1 and fails the range test, so null is refused
    // for this field. For example, 1e308 is refused and 5.5 passes.
    double rate = value.is_int64() ? static_cast<double>(value.get_int64()) : value.is_double() ? value.get_double() : -1;
    if (!(rate >= 0 && rate <= 100))
      throw ApiError(400, "22023", "Le champ taux_tva_defaut doit être un nombre de 0 à 100.");
  } else if (field == "franchise_tva") {
    if (!value.is_bool()) throw ApiError(400, "22023", "Le champ franchise_tva doit valoir true ou false.");
  } else if (!value.is_null() && (!value.is_string() || char_count(value.get_string()) > kMaxProfileTextChars)) {
    throw ApiError(400, "22023", "Le champ " + field + " doit être un texte de " + std::to_string(kMaxProfileTextChars) +
                                     " caractères au plus.");
  }
}

// The whole patch is checked before the transaction starts, so a refused field leaves no profile
// change and no audit row. An empty patch passes and still writes id and updated_at.
json::value update_profile(store::Store& store, const auth::Caller& caller, const json::object& params) {
  only_params(params, {"p_user_id", "p_patch"});
  std::string user = uuid_param(params, "p_user_id");
  auto* patch = params.if_contains("p_patch");
  if (!patch || !patch->is_object()) throw ApiError(400, "22023", "Le paramètre p_patch doit être un objet.");
  store::Row values;
  json::array fields;
  for (const auto& [key, value] : patch->get_object()) {
    std::string k(key);
    bool allowed = std::any_of(std::begin(kEditableProfileFields), std::end(kEditableProfileFields),
                               [&](const char* f) { return k == f; });
    // The message quotes at most the first 60 bytes of the key, passed through valid_utf8_text
    // because the cut may fall inside a character.
    if (!allowed) throw ApiError(400, "22023", "Champ de profil non modifiable par le support : " + valid_utf8_text(k.substr(0, 60)));
    check_profile_value(k, value);
    values[k] = value;
    fields.push_back(json::value(k));
  }
  return run_as_operator(store, caller, "admin_update_user_profile", [&](store::Transaction& tx, const Operator&, AuditEntry& a) {
    require_account(tx, user);
    // Upsert keyed on id. An account with no profile row gets one holding only the patched fields;
    // otherwise those fields and updated_at are merged into the existing row.
    store::Row row = values;
    row["id"] = user;
    row["updated_at"] = now_iso();
    store::Insert ins;
    ins.table = "profils";
    ins.rows = {row};
    ins.on_conflict = store::OnConflict::merge;
    ins.conflict_columns = {"id"};
    tx.insert(ins);
    a.cible_table = "profils";
    a.cible_id = user;
    // Only field names are journalled, not their values.
    a.detail = {{"user_id", user}, {"champs", fields}};
    return json::value(nullptr);
  });
}

}  // namespace

// The registered names are the same strings each handler passes to run_as_operator as its audit
// action.
void add_account_functions(RpcRegistry& registry) {
  registry.add("admin_list_users", list_users);
  registry.add("admin_get_user_support", user_support);
  registry.add("admin_update_user_profile", update_profile);
}

}  // namespace tolvane::server::rest::admin
