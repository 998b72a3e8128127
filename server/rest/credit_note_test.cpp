#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "testing/rest_client.h"

namespace tolvane::server::rest {
namespace {

namespace json = boost::json;
using testing::RestClient;

class CreditNoteTest : public ::testing::Test {
 protected:
  std::string invoice(const std::string& owner, const json::object& extra) {
    json::object row{{"numero", "F26" + std::to_string(++n)}, {"statut", "emise"}, {"titre", "Salle de bain"},
                     {"bon_commande", "BC-7"}, {"emetteur_snapshot", json::object{{"nom", "SARL Exemple"}}}};
    for (const auto& [k, v] : extra) row[k] = v;
    auto r = api.call(owner, "POST", "/factures", json::serialize(row), {{"accept", "application/vnd.pgrst.object+json"}});
    EXPECT_EQ(r.status, 201) << r.body;
    return std::string(RestClient::body(r).at("id").as_string());
  }
  json::object args(const std::string& id, const std::string& numero) {
    // Credit lines as the interface builds them: negative unit prices.
    json::array lines{json::object{{"id", "a-avoir"}, {"quantite", 3}, {"prix_unitaire_ht", -33.335}, {"taux_tva", 20}},
                      json::object{{"id", "b-avoir"}, {"quantite", 1}, {"prix_unitaire_ht", -10}, {"taux_tva", 10},
                                   {"remise_type", "percent"}, {"remise_value", 10}},
                      json::object{{"id", "c-avoir"}, {"quantite", 1}, {"prix_unitaire_ht", -50}, {"taux_tva", 20},
                                   {"est_option", true}},
                      json::object{{"id", "s-avoir"}, {"type", "section"}, {"description", "Lot 2"}}};
    return {{"p_facture_id", id}, {"p_numero", numero}, {"p_lignes", lines}, {"p_emetteur_snapshot", nullptr}};
  }

  RestClient api;
  std::string user = new_uuid();
  int n = 0;
};

TEST_F(CreditNoteTest, CancelsTheInvoiceWithTotalsInCents) {
  std::string id = invoice(user, {});
  auto r = api.rpc(user, "creer_avoir_facture", args(id, "AV261"));
  ASSERT_EQ(r.status, 200) << r.body;
  json::object out = RestClient::body(r).as_object();
  const json::object& avoir = out.at("avoir").as_object();
  const json::object& facture = out.at("facture").as_object();
  EXPECT_EQ(avoir.at("avoir_de").as_string(), id);
  EXPECT_EQ(avoir.at("numero").as_string(), "AV261");
  EXPECT_EQ(avoir.at("bon_commande").as_string(), "BC-7");
  EXPECT_EQ(avoir.at("emetteur_snapshot").as_object().at("nom").as_string(), "SARL Exemple");
  // 3 × −33.335 = −100.005 → −100.01 HT, −120.01 TTC; −10 less 10 % → −9.00 HT, −9.90 TTC; the option is left out.
  EXPECT_DOUBLE_EQ(avoir.at("sous_total_ht").to_number<double>(), -109.01);
  EXPECT_DOUBLE_EQ(avoir.at("total_ttc").to_number<double>(), -129.91);
  EXPECT_DOUBLE_EQ(avoir.at("total_tva").to_number<double>(), -20.9);
  EXPECT_DOUBLE_EQ(avoir.at("lignes").as_array()[0].at("total_ht").to_number<double>(), -100.01);
  EXPECT_EQ(facture.at("statut").as_string(), "annulee");
  EXPECT_EQ(facture.at("annulee_par"), avoir.at("id"));
}

TEST_F(CreditNoteTest, RefusesWhatCannotBeCancelled) {
  std::string other = new_uuid();
  std::string theirs = invoice(other, {});
  std::string draft = invoice(user, {{"statut", "brouillon"}});
  std::string cancelled = invoice(user, {});
  ASSERT_EQ(api.rpc(user, "creer_avoir_facture", args(cancelled, "AV261")).status, 200);
  std::string credit_note = invoice(user, {{"avoir_de", cancelled}});
  for (const auto& id : {theirs, draft, cancelled, credit_note, new_uuid()}) {
    auto r = api.rpc(user, "creer_avoir_facture", args(id, "AV26" + id.substr(0, 4)));
    EXPECT_EQ(r.status, 400) << r.body;
  }
  // A number already used answers 23505 so that the caller takes another one.
  std::string fresh = invoice(user, {});
  auto dup = api.rpc(user, "creer_avoir_facture", args(fresh, "AV261"));
  EXPECT_EQ(RestClient::body(dup).at("code").as_string(), "23505");
  auto again = api.call(user, "GET", "/factures?id=eq." + fresh, "", {{"accept", "application/vnd.pgrst.object+json"}});
  EXPECT_EQ(RestClient::body(again).at("statut").as_string(), "emise");
}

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
