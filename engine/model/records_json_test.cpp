/*
 * Checks that reading records from JSON keeps the application's defaults. Numbers written as text
 * are accepted, unreadable or null values fall back, and malformed list entries or documents never
 * abort the reading.
 */
#include "model/records_json.h"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

namespace tolvane::engine::model {
namespace {

TEST(RecordsJson, MissingFieldsTakeTheDefaults) {
  auto l = ligne_from_json(boost::json::parse("{}"));
  EXPECT_EQ(l.type, "ligne");
  EXPECT_EQ(l.quantite, 1);
  EXPECT_EQ(l.unite, "u");
  EXPECT_EQ(l.remise_type, "percent");
  EXPECT_FALSE(l.remise_value);
  auto a = acompte_from_json(boost::json::parse("{}"));
  EXPECT_EQ(a.label, "Acompte a la commande");
  EXPECT_EQ(a.pourcentage, 30);
  EXPECT_EQ(a.statut, "en_attente");
  // With franchise_tva true and no regime_tva, the regime falls back to "franchise". The deposit
  // rate comes as text under the alternate key.
  auto p = profil_from_json(boost::json::parse(R"({"franchise_tva": true, "taux_acompte_default": "40"})"));
  EXPECT_EQ(p.penalites_retard_defaut, "3 fois le taux légal");
  EXPECT_EQ(p.escompte_defaut, "Aucun escompte");
  EXPECT_EQ(p.regime_tva, "franchise");
  EXPECT_EQ(p.taux_acompte_defaut, 40);
  EXPECT_EQ(p.taux_tva_defaut, 20);
}

TEST(RecordsJson, NumbersAsTextAndUnreadableValues) {
  auto l = ligne_from_json(boost::json::parse(
      R"({"quantite": "2,5", "prix_unitaire_ht": " 48.5 ", "taux_tva": "abc", "est_option": "true",
          "total_ht": null, "numero_ligne": 3, "remise_value": "10"})"));
  EXPECT_EQ(l.quantite, 2.5);
  EXPECT_EQ(l.prix_unitaire_ht, 48.5);
  EXPECT_EQ(l.taux_tva, 0);
  EXPECT_TRUE(l.est_option);
  EXPECT_EQ(l.total_ht, 0);
  EXPECT_EQ(l.numero_ligne, "3");
  EXPECT_EQ(l.remise_value, 10);
  // An unreadable quantity gives 0, unlike the missing one, which gives 1.
  EXPECT_EQ(ligne_from_json(boost::json::parse(R"({"quantite": "abc"})")).quantite, 0);
}

TEST(RecordsJson, DocumentsWithTheirClientLinesAndDeposits) {
  auto f = facture_from_json(boost::json::parse(
      R"({"numero": "F-1", "sous_type": "situation", "situation_numero": "2", "avoir_de": "x",
          "lignes": [{"type": "section"}, 5, {"description": "a"}], "acomptes": [{"statut": "recu"}],
          "client": {"nom": "Durand", "code_postal": 75001}})"));
  EXPECT_EQ(f.situation_numero, 2);
  EXPECT_TRUE(f.is_credit_note());
  ASSERT_EQ(f.lignes.size(), 2u);  // entries that are not objects are skipped
  EXPECT_EQ(f.lignes[0].type, "section");
  ASSERT_TRUE(f.client);
  EXPECT_EQ(f.client->code_postal, "75001");
  EXPECT_EQ(f.acomptes.at(0).statut, "recu");
  // A top-level array reads as an empty object, so every field is defaulted and no client is set.
  EXPECT_FALSE(devis_from_json(boost::json::parse("[]")).client);
}

}  // namespace
}  // namespace tolvane::engine::model
