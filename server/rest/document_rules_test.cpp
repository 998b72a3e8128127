/*
 * Checks the document rules over HTTP, trying each forbidden change both by PATCH and by an upsert
 * POST with on_conflict and merge-duplicates, so both write paths are covered. Refused writes are
 * followed by a read of the stored row, which must equal the one taken before, to show that
 * nothing was written. Accepted writes check that unchanged values sent back, life-cycle moves and
 * draft edits pass.
 */
#include <gtest/gtest.h>

#include "testing/rest_client.h"

namespace tolvane::server::rest {
namespace {

namespace json = boost::json;
using testing::RestClient;

class DocumentRulesTest : public ::testing::Test {
 protected:
  // A draft keeps the number as given; any other status takes it through api.granted. Each invoice
  // carries total_ttc 120 and one line, the content the lock tests try to change.
  std::string invoice(const std::string& statut, const std::string& numero) {
    json::object row{{"numero", statut == "brouillon" ? numero : api.granted(user, numero)}, {"statut", statut}, {"titre", "Cuisine"}, {"total_ttc", 120},
                     {"lignes", json::array{json::object{{"id", "l1"}, {"prix_unitaire_ht", 100}}}}};
    auto r = api.call(user, "POST", "/factures", json::serialize(row), {{"accept", "application/vnd.pgrst.object+json"}});
    EXPECT_EQ(r.status, 201) << r.body;
    return std::string(RestClient::body(r).at("id").as_string());
  }
  json::object stored(const std::string& id) {
    auto r = api.call(user, "GET", "/factures?id=eq." + id, "", {{"accept", "application/vnd.pgrst.object+json"}});
    return RestClient::body(r).as_object();
  }

  RestClient api;
  std::string user = new_uuid();
};

TEST_F(DocumentRulesTest, IssuedInvoiceOnlyChangesItsLifeCycle) {
  std::string id = invoice("emise", "F261");
  json::object before = stored(id);
  // Each forbidden change is refused on update and on upsert, and nothing is written.
  for (const char* patch : {R"({"titre":"Autre"})", R"({"total_ttc":1})", R"({"lignes":[]})", R"({"numero":"F999"})",
                            R"({"client_id":null,"titre":"Autre"})", R"({"statut":"brouillon"})",
                            R"({"date_emission":"2020-01-01"})", R"({"statut":"payee","notes":"x"})"}) {
    auto up = api.call(user, "PATCH", "/factures?id=eq." + id, patch);
    EXPECT_EQ(up.status, 400) << patch << " " << up.body;
    // The upsert body is the patch plus the id, so on_conflict=id makes it an update of the same
    // invoice.
    json::object row = json::parse(patch).as_object();
    row["id"] = id;
    auto ups = api.call(user, "POST", "/factures?on_conflict=id", json::serialize(row),
                        {{"prefer", "return=representation,resolution=merge-duplicates"}});
    EXPECT_EQ(ups.status, 400) << "upsert " << patch << " " << ups.body;
  }
  EXPECT_EQ(stored(id), before);

  // The life cycle moves on, and sending back unchanged content is harmless.
  auto paid = api.call(user, "PATCH", "/factures?id=eq." + id,
                       R"({"statut":"payee","date_paiement":"2026-12-01","mode_paiement":"virement","titre":"Cuisine","total_ttc":120.0})");
  // This passes because titre and total_ttc equal the stored values, 120.0 matching the stored 120
  // by value. statut, date_paiement and mode_paiement are life-cycle columns.
  ASSERT_EQ(paid.status, 200) << paid.body;
  EXPECT_EQ(stored(id).at("statut").as_string(), "payee");
  // A paid invoice is past draft, so deleting it is refused.
  EXPECT_EQ(api.call(user, "DELETE", "/factures?id=eq." + id).status, 400);
}

TEST_F(DocumentRulesTest, CancelledInvoiceAndItsCreditNoteStayAPair) {
  std::string id = invoice("emise", "F263");
  std::string elsewhere = invoice("emise", "F264");
  ASSERT_EQ(api.call(user, "PATCH", "/factures?id=eq." + id,
                     R"({"statut":"payee","date_paiement":"2026-04-01","mode_paiement":"virement"})").status, 200);
  // The invoice is paid first, so the cancelled invoice has date_paiement and mode_paiement values
  // for the pair rules to guard.
  auto made = api.rpc(user, "creer_avoir_facture", {{"p_facture_id", id}, {"p_numero", api.granted(user, "AV261", "avoirs")}});
  ASSERT_EQ(made.status, 200) << made.body;
  std::string avoir(RestClient::body(made).at("avoir").at("id").as_string());
  json::object invoice_before = stored(id), avoir_before = stored(avoir);

  struct Case {
    std::string id;
    std::string patch;
    std::string message;
  };
  const std::string locked = "Facture annulee par un avoir : son statut ne peut plus changer.";
  // Each case changes a guarded column of the cancelled invoice, or relinks or unlinks the credit
  // note. Setting date_paiement to null is a change because the stored date is not blank.
  const Case cases[] = {
      {id, R"({"statut":"payee"})", locked},
      {id, R"({"statut":"emise"})", locked},
      {id, R"({"statut":"annulee","date_paiement":"2026-06-01"})", locked},
      {id, R"({"date_paiement":null})", locked},
      {id, R"({"mode_paiement":"cheque"})", locked},
      {id, R"({"annulee_par":")" + elsewhere + R"("})", locked},
      {avoir, R"({"avoir_de":")" + elsewhere + R"("})", "Un avoir reste attache a la facture qu'il annule."},
      {avoir, R"({"avoir_de":null})", "Un avoir reste attache a la facture qu'il annule."},
  };
  for (const auto& c : cases) {
    auto up = api.call(user, "PATCH", "/factures?id=eq." + c.id, c.patch);
    EXPECT_EQ(up.status, 400) << c.patch << " " << up.body;
    EXPECT_EQ(RestClient::body(up).at("code").as_string(), "P0001") << c.patch;
    EXPECT_EQ(RestClient::body(up).at("message").as_string(), c.message) << c.patch;
    // For the upsert, the whole stored row with the patch applied is sent, as an interface would
    // send it.
    json::object row = c.id == id ? invoice_before : avoir_before;
    json::value patch = json::parse(c.patch);
    for (const auto& [k, v] : patch.as_object()) row[k] = v;
    auto ups = api.call(user, "POST", "/factures?on_conflict=id", json::serialize(row),
                        {{"prefer", "return=representation,resolution=merge-duplicates"}});
    EXPECT_EQ(ups.status, 400) << "upsert " << c.patch << " " << ups.body;
    EXPECT_EQ(RestClient::body(ups).at("message").as_string(), c.message) << "upsert " << c.patch;
  }
  EXPECT_EQ(stored(id), invoice_before);
  EXPECT_EQ(stored(avoir), avoir_before);

  // The interface sends whole records back: unchanged values pass.
  for (const auto& row : {invoice_before, avoir_before}) {
    auto ups = api.call(user, "POST", "/factures?on_conflict=id", json::serialize(row),
                        {{"prefer", "return=representation,resolution=merge-duplicates"}});
    EXPECT_EQ(ups.status, 201) << ups.body;
  }
  // The stored status and payment fields are repeated, so only chorus_commentaire, a life-cycle
  // column, actually changes.
  auto same = api.call(user, "PATCH", "/factures?id=eq." + id,
                       R"({"statut":"annulee","date_paiement":"2026-04-01","mode_paiement":"virement","chorus_commentaire":"vu"})");
  EXPECT_EQ(same.status, 200) << same.body;
  // The credit note itself still goes through its own life cycle.
  auto sent = api.call(user, "PATCH", "/factures?id=eq." + avoir, R"({"statut":"envoyee"})");
  // envoyee is a locked status, so the credit note, though content-locked, may move there.
  EXPECT_EQ(sent.status, 200) << sent.body;
}

TEST_F(DocumentRulesTest, OnlyNeverIssuedDraftsAreDeleted) {
  // The BROUILLON- draft can be deleted, but the draft holding F262 cannot, since only a draft
  // number marks a never-issued invoice.
  std::string draft = invoice("brouillon", "BROUILLON-ABC-12345");
  std::string numbered_draft = invoice("brouillon", "F262");
  EXPECT_EQ(api.call(user, "DELETE", "/factures?id=eq." + numbered_draft).status, 400);
  auto del = api.call(user, "DELETE", "/factures?id=eq." + draft);
  EXPECT_EQ(del.status, 200);
  EXPECT_EQ(RestClient::body(del).as_array().size(), 1u);
  // A draft may be edited freely, even renumbered while its number is a draft one.
  std::string d2 = invoice("brouillon", "BROUILLON-X");
  // Both the old and the new number are draft ones on a brouillon invoice, so the
  // definitive-number rule does not apply.
  EXPECT_EQ(api.call(user, "PATCH", "/factures?id=eq." + d2, R"({"titre":"Neuf","numero":"BROUILLON-Y"})").status, 200);
}

TEST_F(DocumentRulesTest, DefinitiveQuoteNumberStays) {
  auto r = api.call(user, "POST", "/devis", R"({"numero":"D261","statut":"envoye"})", {{"accept", "application/vnd.pgrst.object+json"}});
  std::string id(RestClient::body(r).at("id").as_string());
  // envoye is not brouillon and D261 is not a draft number, so the number is fixed. The next call
  // resends it unchanged along with other edits and passes.
  EXPECT_EQ(api.call(user, "PATCH", "/devis?id=eq." + id, R"({"numero":"D262"})").status, 400);
  EXPECT_EQ(api.call(user, "PATCH", "/devis?id=eq." + id, R"({"numero":"D261","statut":"accepte","titre":"x"})").status, 200);
}

TEST_F(DocumentRulesTest, CountersNeverGoBack) {
  auto set = [&](int v) {
    return api.call(user, "POST", "/compteurs?on_conflict=user_id,cle",
                    R"({"cle":"factures:2026","valeur":)" + std::to_string(v) + "}",
                    {{"prefer", "return=representation,resolution=merge-duplicates"}});
  };
  // Through the upsert, 12 is set, 11 is refused as a decrease, and repeating 12 passes as no
  // decrease. The PATCH down to 3 and the delete are refused as well.
  EXPECT_EQ(set(12).status, 201);
  EXPECT_EQ(set(11).status, 400);
  EXPECT_EQ(set(12).status, 201);
  EXPECT_EQ(api.call(user, "PATCH", "/compteurs?cle=eq.factures:2026", R"({"valeur":3})").status, 400);
  EXPECT_EQ(api.call(user, "DELETE", "/compteurs?cle=eq.factures:2026").status, 400);
  // next_numero carries on from the stored value.
  auto next = api.rpc(user, "next_numero", {{"p_user_id", user}, {"p_cle", "factures:2026"}});
  // next_numero goes on from the stored 12 and answers 13.
  EXPECT_EQ(next.body, "13");
}

}  // namespace
}  // namespace tolvane::server::rest
