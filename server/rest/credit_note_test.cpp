/*
 * Tests creer_avoir_facture end to end through the REST client. A fixture creates invoices,
 * clients, sites and quotes for a fresh user, and each test calls the function and reads the rows
 * back. The first test checks that the credit note mirrors the stored invoice: line ids get the
 * -avoir suffix, only the amount keys are negated, and every other key is copied. The second
 * checks that refused cases answer 400 and that a taken number answers 23505 while the invoice
 * keeps its status. The third checks that concurrent calls on one invoice yield a single credit
 * note.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>

#include "common/clock.h"
#include "testing/rest_client.h"

namespace tolvane::server::rest {
namespace {

namespace json = boost::json;
using testing::RestClient;

class CreditNoteTest : public ::testing::Test {
 protected:
  // Creates a row in /factures owned by owner and returns its id. n is bumped on each call, so
  // each invoice gets a distinct F26 number. A row carrying avoir_de has its number passed through
  // api.granted under "avoirs" rather than "factures". Fields in extra are applied after the
  // defaults, so they can override statut or add avoir_de.
  std::string invoice(const std::string& owner, const json::object& extra) {
    json::object row{{"numero", api.granted(owner, "F26" + std::to_string(++n), extra.contains("avoir_de") ? "avoirs" : "factures")}, {"statut", "emise"}, {"titre", "Salle de bain"},
                     {"bon_commande", "BC-7"}, {"emetteur_snapshot", json::object{{"nom", "SARL Exemple"}}}};
    for (const auto& [k, v] : extra) row[k] = v;
    auto r = api.call(owner, "POST", "/factures", json::serialize(row), {{"accept", "application/vnd.pgrst.object+json"}});
    EXPECT_EQ(r.status, 201) << r.body;
    return std::string(RestClient::body(r).at("id").as_string());
  }
  // Builds the RPC arguments. The client lines have amounts that differ from the invoice's, so a
  // passing test shows the server does not use them. p_emetteur_snapshot is null, so
  // creer_avoir_facture copies the invoice's own snapshot instead.
  json::object args(const std::string& id, const std::string& numero) {
    // Lines a client might send; the server builds its own from the stored invoice.
    json::array lines{json::object{{"id", "a-avoir"}, {"quantite", 3}, {"prix_unitaire_ht", -33.335}, {"taux_tva", 20}},
                      json::object{{"id", "b-avoir"}, {"quantite", 1}, {"prix_unitaire_ht", -10}, {"taux_tva", 10},
                                   {"remise_type", "percent"}, {"remise_value", 10}},
                      json::object{{"id", "c-avoir"}, {"quantite", 1}, {"prix_unitaire_ht", -50}, {"taux_tva", 20},
                                   {"est_option", true}},
                      json::object{{"id", "s-avoir"}, {"type", "section"}, {"description", "Lot 2"}}};
    return {{"p_facture_id", id}, {"p_numero", api.granted(user, numero, "avoirs")}, {"p_lignes", lines}, {"p_emetteur_snapshot", nullptr}};
  }

  // Creates a row of another table for the same user and returns its id. It supplies the client,
  // site and quote an invoice refers to.
  std::string created(const std::string& table, const std::string& row) {
    auto r = api.call(user, "POST", table, row, {{"accept", "application/vnd.pgrst.object+json"}});
    EXPECT_EQ(r.status, 201) << r.body;
    return std::string(RestClient::body(r).at("id").as_string());
  }
  // Reads the invoice back as the database now holds it, for comparison with what the RPC
  // returned.
  json::object stored(const std::string& id) {
    auto r = api.call(user, "GET", "/factures?id=eq." + id, "", {{"accept", "application/vnd.pgrst.object+json"}});
    return RestClient::body(r).as_object();
  }

  RestClient api;
  // A fresh user per fixture keeps tests apart, since creer_avoir_facture only finds invoices
  // whose user_id is the caller's.
  std::string user = new_uuid();
  // One counter feeds both invoice and credit note numbers, so no two numbers in a test collide.
  int n = 0;
};


// Stored line totals that are not quantity × price: the credit note must
// carry them, negated, and never recompute them.
TEST_F(CreditNoteTest, MirrorsTheStoredInvoiceLineByLineAndTotalByTotal) {
  std::string client = created("/clients", R"({"nom":"Durand"})");
  std::string site = created("/chantiers", R"({"nom":"Maison Durand"})");
  std::string quote = created("/devis", R"({"numero":"D2601","statut":"accepte"})");
  struct Case {
    const char* name;
    json::object invoice;
  };
  // Each kind of invoice stores totals that are not quantity × price. The progress line is 9583.33
  // at 40 %, which gives 3833.33. There is an option line with zero totals, a discounted deposit
  // line, a price stored as the text "1000", a negative deduction line and a retention amount.
  const Case cases[] = {
      {"progress invoice at 40 %",
       {{"sous_type", "situation"}, {"situation_numero", 1},
        {"lignes", json::parse(R"([
           {"id":"s1","type":"section","description":"Gros oeuvre"},
           {"id":"l1","type":"ligne","description":"Maconnerie","quantite":1,"prix_unitaire_ht":9583.33,"taux_tva":20,
            "total_ht":3833.33,"total_ttc":4600,"avt_actuel":40,"avt_cumul":40,"source_ligne_id":"q1"},
           {"id":"l2","type":"ligne","description":"Option","quantite":2,"prix_unitaire_ht":10,"taux_tva":20,
            "total_ht":0,"total_ttc":0,"est_option":true,"avt_actuel":0,"avt_cumul":0}])")},
        {"sous_total_ht", 3833.33}, {"total_tva", 766.67}, {"total_ttc", 4600}}},
      {"deposit invoice",
       {{"sous_type", "acompte"},
        {"acomptes", json::parse(R"([{"id":"a1","pourcentage":30,"montant_ttc":3450}])")},
        {"lignes", json::parse(R"([
           {"id":"d1","type":"ligne","description":"Acompte 30 %","quantite":1,"prix_unitaire_ht":2750,"taux_tva":20,
            "remise_type":"percent","remise_value":10,"total_ht":2875,"total_ttc":3450}])")},
        {"sous_total_ht", 2875}, {"total_tva", 575}, {"total_ttc", 3450}}},
      {"final invoice with a deduction and a retention",
       {{"sous_type", "finale"},
        {"lignes", json::parse(R"([
           {"id":"f1","type":"ligne","description":"Travaux","quantite":3,"prix_unitaire_ht":"1000","taux_tva":10,
            "total_ht":3000,"total_ttc":3300},
           {"id":"f2","type":"ligne","description":"Deja facture","quantite":1,"prix_unitaire_ht":-1000,"taux_tva":10,
            "total_ht":-1000,"total_ttc":-1100,"est_deduction":true},
           {"id":"f3","type":"ligne","description":"Retenue de garantie","quantite":1,"prix_unitaire_ht":0,"taux_tva":0,
            "total_ht":0,"total_ttc":0,"est_retenue_garantie":true,"retenue_garantie_taux":5,
            "retenue_garantie_montant":110.05}])")},
        {"sous_total_ht", 2000}, {"total_tva", 200}, {"total_ttc", 2200}}},
  };
  // The same four keys the server negates; every other line key must come back unchanged.
  const std::set<std::string> amounts{"prix_unitaire_ht", "total_ht", "total_ttc", "retenue_garantie_montant"};
  // Reads amounts stored either as numbers or as text, like the "1000" price of the final invoice.
  // The server turns that text into the number -1000 when negating it.
  auto number = [](const json::value& v) {
    return v.is_string() ? std::stod(std::string(v.get_string())) : v.to_number<double>();
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    json::object extra = c.invoice;
    extra["client_id"] = client;
    extra["chantier_id"] = site;
    extra["devis_id"] = quote;
    // The due date must not be copied, while cas_tva and nature_operation must be. Setting all
    // three on every case checks both paths.
    extra["date_echeance"] = "2026-05-31";
    extra["cas_tva"] = "autoliquidation";
    extra["nature_operation"] = "mixte";
    std::string id = invoice(user, extra);
    json::object f = stored(id);
    json::object params = args(id, "AV26" + std::to_string(++n));
    if (n % 2) params.erase("p_lignes");  // sent or not, the client's lines are not used
    auto r = api.rpc(user, "creer_avoir_facture", params);
    ASSERT_EQ(r.status, 200) << r.body;
    const json::object avoir = RestClient::body(r).at("avoir").as_object();
    // The returned credit note must equal the stored one, so nothing exists only in the response.
    EXPECT_EQ(avoir, stored(std::string(avoir.at("id").as_string())));

    // Each total is negated to the cent, for example total_tva 766.67 becomes -766.67.
    for (const char* total : {"sous_total_ht", "total_tva", "total_ttc"})
      EXPECT_DOUBLE_EQ(avoir.at(total).to_number<double>(), -f.at(total).to_number<double>()) << total;
    for (const char* kept : {"client_id", "chantier_id", "devis_id", "titre", "bon_commande", "cas_tva", "nature_operation"})
      EXPECT_EQ(avoir.at(kept), f.at(kept)) << kept;
    EXPECT_EQ(avoir.at("statut").as_string(), "emise");
    // date_emission is the day of the call, not the invoice's date. date_echeance is null even
    // though the invoice has a due date.
    EXPECT_EQ(avoir.at("date_emission").as_string(), local_date());
    EXPECT_TRUE(avoir.at("date_echeance").is_null());
    EXPECT_EQ(avoir.at("acomptes"), json::array());

    // Lines are compared by position: same count, same keys, and the id suffixed with -avoir. The
    // four amounts are negated, and any other key, such as avt_actuel, est_option or remise_value,
    // is copied as stored.
    const json::array& from = f.at("lignes").as_array();
    const json::array& to = avoir.at("lignes").as_array();
    ASSERT_EQ(to.size(), from.size());
    for (std::size_t i = 0; i < from.size(); ++i) {
      const json::object& a = from[i].as_object();
      const json::object& b = to[i].as_object();
      EXPECT_EQ(b.size(), a.size()) << json::serialize(b);
      for (const auto& [key, value] : a) {
        std::string k(key);
        ASSERT_TRUE(b.contains(k)) << k;
        if (k == "id") EXPECT_EQ(b.at(k).as_string(), std::string(value.as_string()) + "-avoir");
        else if (amounts.count(k)) EXPECT_DOUBLE_EQ(number(b.at(k)), -number(value)) << a.at("id") << " " << k;
        else EXPECT_EQ(b.at(k), value) << a.at("id") << " " << k;
      }
    }
    // The invoice itself is now annulee, set in the same write as the credit note.
    EXPECT_EQ(stored(id).at("statut").as_string(), "annulee");
  }
}

// Five ids must each be refused with 400: another user's invoice (answered as missing), a draft,
// an invoice already cancelled, a credit note, and an id matching no row. The numbers use the id's
// first characters so that they differ from one another.
TEST_F(CreditNoteTest, RefusesWhatCannotBeCancelled) {
  std::string other = new_uuid();
  std::string theirs = invoice(other, {});
  std::string draft = invoice(user, {{"statut", "brouillon"}});
  std::string cancelled = invoice(user, {});
  // This cancellation takes AV261, which the duplicate check below reuses.
  ASSERT_EQ(api.rpc(user, "creer_avoir_facture", args(cancelled, "AV261")).status, 200);
  // A row inserted with avoir_de set counts as a credit note, and creer_avoir_facture refuses to
  // cancel one.
  std::string credit_note = invoice(user, {{"avoir_de", cancelled}});
  for (const auto& id : {theirs, draft, cancelled, credit_note, new_uuid()}) {
    auto r = api.rpc(user, "creer_avoir_facture", args(id, "AV26" + id.substr(0, 4)));
    EXPECT_EQ(r.status, 400) << r.body;
  }
  // A number already used answers 23505 so that the caller takes another one.
  std::string fresh = invoice(user, {});
  // AV261 is already held by the first credit note, so the insert answers 23505. The invoice must
  // still be emise afterwards, because the cancellation update comes after the insert in
  // creer_avoir_facture.
  auto dup = api.rpc(user, "creer_avoir_facture", args(fresh, "AV261"));
  EXPECT_EQ(RestClient::body(dup).at("code").as_string(), "23505");
  auto again = api.call(user, "GET", "/factures?id=eq." + fresh, "", {{"accept", "application/vnd.pgrst.object+json"}});
  EXPECT_EQ(RestClient::body(again).at("statut").as_string(), "emise");
}

// Four threads ask to cancel the same invoice, each with a distinct number, so a taken number
// cannot explain a refusal. Exactly one call must succeed, and exactly one row may name the
// invoice in avoir_de.
TEST_F(CreditNoteTest, TwoAtOnceMakeOneCreditNote) {
  std::string id = invoice(user, {});
  std::atomic<int> ok{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&, i] {
      if (api.rpc(user, "creer_avoir_facture", args(id, "AV26" + std::to_string(100 + i))).status == 200) ++ok;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(ok.load(), 1);
  auto notes = api.call(user, "GET", "/factures?avoir_de=eq." + id);
  EXPECT_EQ(RestClient::body(notes).as_array().size(), 1u);
}

}  // namespace
}  // namespace tolvane::server::rest
