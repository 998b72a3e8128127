/*
 * Drives the operator RPCs through RestClient against a store seeded by the fixture, checking HTTP
 * status, body text and table row counts. The fixture creates three accounts: two proven and bound
 * as operators, and a customer with no operator entry. audit_rows and per-table counts let a test
 * prove that a refused or invalid call wrote nothing, and that an accepted one wrote exactly one
 * audit row. The last test calls the numbering helpers directly, without the store.
 */
#include <gtest/gtest.h>

#include <map>

#include "rest/admin/admin.h"
#include "rest/admin/numbering.h"
#include "testing/rest_client.h"

namespace tolvane::server::rest::admin {
namespace {

namespace json = boost::json;
using testing::RestClient;

class AdminTest : public ::testing::Test {
 protected:
  // Owner and support get email_proven_at, and the customer gets null. The customer's entry from
  // upsert_operator is deleted, so admin_users holds only the two operators.
  AdminTest() {
    owner = new_uuid();
    support = new_uuid();
    customer = new_uuid();
    // Operators are accounts that proved their mailbox; the customer did not.
    const json::value proven = "2026-01-05T08:00:00.000Z";
    api.store().write([&](store::Transaction& tx) {
      tx.insert(store::Insert{"auth_users",
                              {store::Row{{"id", owner}, {"email", "owner@brelane.test"}, {"email_proven_at", proven}},
                               store::Row{{"id", support}, {"email", "support@brelane.test"}, {"email_proven_at", proven}},
                               store::Row{{"id", customer}, {"email", "client@example.test"}, {"email_proven_at", nullptr}}}});
      upsert_operator(tx, "owner@brelane.test", "owner");
      upsert_operator(tx, "support@brelane.test", "support");
      upsert_operator(tx, "client@example.test", "owner");
      // The unproven account was not bound; its entry is set aside for this fixture.
      tx.remove(store::Delete{"admin_users", {store::eq("email", json::value("client@example.test"))}});
    });
  }
  // Counts actions and consultations alike, in a read transaction of its own.
  std::int64_t audit_rows() {
    std::int64_t n = 0;
    api.store().read([&](store::Transaction& tx) { n = tx.count("admin_audit_log", {}); });
    return n;
  }
  // Calls as the owner account, with a claimed address that differs in case from the stored one.
  http::Response as_owner(const std::string& fn, const json::object& args) {
    return api.rpc(owner, fn, args, "Owner@Brelane.test");
  }

  RestClient api;
  std::string owner, support, customer;
};

// For each function, the customer gets 403 and the audit count does not change; then the owner
// gets 200 with exactly one more row. Each function appears once, so even a consultation adds a
// new row here instead of raising a count.
TEST_F(AdminTest, EveryFunctionRefusesOtherCallersAndWorksForOperators) {
  std::string invoice_id;
  {
    api.granted(customer, "F261");
    // The invoice in statut emise is what admin_retour_brouillon acts on. The object Accept header
    // makes the body a single object, whose id is kept.
    auto r = api.call(customer, "POST", "/factures", R"({"numero":"F261","statut":"emise","titre":"Toiture"})",
                      {{"accept", "application/vnd.pgrst.object+json"}});
    invoice_id = std::string(RestClient::body(r).at("id").as_string());
  }
  struct Case {
    const char* fn;
    json::object args;
  } cases[] = {
      {"admin_list_users", {}},
      {"admin_list_admins", {}},
      {"admin_get_audit_log", {{"p_limit", 5}}},
      {"admin_upsert_admin_user", {{"p_email", "New@Brelane.test"}, {"p_role", "support"}}},
      {"admin_toggle_admin_user", {{"p_email", "support@brelane.test"}, {"p_actif", false}}},
      {"admin_get_user_support", {{"p_user_id", customer}}},
      {"admin_update_user_profile", {{"p_user_id", customer}, {"p_patch", json::object{{"nom", "SARL Toit"}, {"taux_tva_defaut", 10}}}}},
      {"admin_search_factures", {{"p_user_id", customer}, {"p_query", "f26"}}},
      {"admin_retour_brouillon", {{"p_facture_id", invoice_id}}},
      {"admin_reset_compteur", {{"p_user_id", customer}, {"p_cle", "factures"}, {"p_valeur", 7}}},
  };
  for (auto& c : cases) {
    std::int64_t before = audit_rows();
    auto refused = api.rpc(customer, c.fn, c.args, "client@example.test");
    EXPECT_EQ(refused.status, 403) << c.fn << " " << refused.body;
    EXPECT_EQ(audit_rows(), before) << c.fn;
    auto ok = as_owner(c.fn, c.args);
    EXPECT_EQ(ok.status, 200) << c.fn << " " << ok.body;
    EXPECT_EQ(audit_rows(), before + 1) << c.fn;
  }
  // What the calls did.
  auto profile = api.call(customer, "GET", "/profils?select=nom,taux_tva_defaut", "", {{"accept", "application/vnd.pgrst.object+json"}});
  EXPECT_EQ(RestClient::body(profile).at("nom").as_string(), "SARL Toit");
  auto invoice = api.call(customer, "GET", "/factures?id=eq." + invoice_id, "", {{"accept", "application/vnd.pgrst.object+json"}});
  EXPECT_EQ(RestClient::body(invoice).at("statut").as_string(), "brouillon");
  EXPECT_EQ(RestClient::body(invoice).at("numero").as_string(), "F261");
  // The default listing holds actions only, so the consultations made in the loop do not take any
  // of the three places.
  auto log = RestClient::body(as_owner("admin_get_audit_log", {{"p_limit", 3}})).as_array();
  ASSERT_EQ(log.size(), 3u);
  // Newest first; this read's own row is written after it has read.
  EXPECT_EQ(log[0].at("action").as_string(), "admin_reset_compteur");
  EXPECT_EQ(log[0].at("detail").at("user_id").as_string(), customer);
  EXPECT_EQ(log[0].at("admin_email").as_string(), "owner@brelane.test");
  EXPECT_EQ(log[1].at("action").as_string(), "admin_retour_brouillon");
}

TEST_F(AdminTest, OperatorRulesHold) {
  // No switching off one's own access; support cannot manage operators; a deactivated operator is refused.
  EXPECT_EQ(as_owner("admin_toggle_admin_user", {{"p_email", "owner@brelane.test"}, {"p_actif", false}}).status, 400);
  // A support operator managing operators gets 403.
  auto by_support = api.rpc(support, "admin_upsert_admin_user", {{"p_email", "x@y.fr"}, {"p_role", "owner"}}, "support@brelane.test");
  EXPECT_EQ(by_support.status, 403);
  EXPECT_EQ(api.rpc(support, "is_admin", {}, "support@brelane.test").body, "true");
  // Once support is deactivated, admin functions answer 403 and is_admin answers false.
  EXPECT_EQ(as_owner("admin_toggle_admin_user", {{"p_email", "support@brelane.test"}, {"p_actif", false}}).status, 200);
  EXPECT_EQ(api.rpc(support, "admin_list_users", {}, "support@brelane.test").status, 403);
  EXPECT_EQ(api.rpc(support, "is_admin", {}, "support@brelane.test").body, "false");
  EXPECT_EQ(api.rpc(owner, "is_admin", {}, "OWNER@brelane.test").body, "true");
  // The address a token claims grants nothing: rights follow the account.
  EXPECT_EQ(api.rpc(customer, "is_admin", {}, "owner@brelane.test").body, "false");
  EXPECT_EQ(api.rpc(customer, "admin_list_users", {}, "owner@brelane.test").status, 403);
  // An entry for the unproven account's address stays unbound.
  EXPECT_EQ(as_owner("admin_upsert_admin_user", {{"p_email", "client@example.test"}, {"p_role", "owner"}}).status, 200);
  EXPECT_EQ(api.rpc(customer, "is_admin", {}, "client@example.test").body, "false");
  // A paid invoice never goes back to draft; an unpaid one does.
  api.granted(customer, "F262");
  // A paid invoice is refused with 400, and the message requires a credit note.
  auto paid = api.call(customer, "POST", "/factures", R"({"numero":"F262","statut":"payee"})", {{"accept", "application/vnd.pgrst.object+json"}});
  auto r = as_owner("admin_retour_brouillon", {{"p_facture_id", RestClient::body(paid).at("id")}});
  EXPECT_EQ(r.status, 400);
  EXPECT_NE(r.body.find("avoir obligatoire"), std::string::npos);
}

// The counter factures:2026 is set to 2 while F265 is issued, and a quote is inserted directly
// with a random client id. Both problems must appear in the sheet's text, and the only invoice
// makes dernieres_factures one long.
TEST_F(AdminTest, SupportSheetReportsRealProblems) {
  // Counter behind the numbers issued, and a document whose client is gone.
  api.call(customer, "POST", "/compteurs", R"({"cle":"factures:2026","valeur":2})");
  api.granted(customer, "F265");
  api.call(customer, "POST", "/factures", R"({"numero":"F265","statut":"emise","date_emission":"2026-03-01"})");
  api.store().write([&](store::Transaction& tx) {
    tx.insert(store::Insert{"devis", {store::Row{{"user_id", customer}, {"numero", "D261"}, {"client_id", new_uuid()}}}});
  });
  auto sheet = RestClient::body(as_owner("admin_get_user_support", {{"p_user_id", customer}})).as_object();
  std::string all = json::serialize(sheet.at("problemes"));
  EXPECT_NE(all.find("factures:2026 vaut 2"), std::string::npos) << all;
  EXPECT_NE(all.find("D261"), std::string::npos) << all;
  EXPECT_EQ(sheet.at("dernieres_factures").as_array().size(), 1u);
}

// With period continuous, the counter key is the bare document type. valeur_avant is null because
// no counter existed before; a fractional or negative value gets 400.
TEST_F(AdminTest, ResetUsesTheAccountsPeriod) {
  api.call(customer, "POST", "/profils",
           R"({"numbering_config":{"factures":{"prefix":"F","pattern":"{PREFIX}{YY}{#}","period":"continuous"}}})");
  auto r = RestClient::body(as_owner("admin_reset_compteur", {{"p_user_id", customer}, {"p_cle", "factures"}, {"p_valeur", 0}}));
  EXPECT_EQ(r.at("cle").as_string(), "factures");
  EXPECT_TRUE(r.at("valeur_avant").is_null());
  EXPECT_EQ(as_owner("admin_reset_compteur", {{"p_user_id", customer}, {"p_cle", "factures"}, {"p_valeur", 2.5}}).status, 400);
  EXPECT_EQ(as_owner("admin_reset_compteur", {{"p_user_id", customer}, {"p_cle", "factures"}, {"p_valeur", -1}}).status, 400);
}

TEST_F(AdminTest, BadParametersAre400AndWriteNothing) {
  const std::string nobody = new_uuid();
  // The cases cover: a limit out of range or not whole, a string that is not digits alone, a
  // parameter the function does not take, an id naming no account, a missing value, overlong text,
  // profile values of the wrong kind, malformed addresses, a non-boolean flag, and p_force on an
  // unknown invoice.
  struct Case {
    const char* fn;
    json::object args;
  } cases[] = {
      {"admin_get_audit_log", {{"p_limit", 1e308}}},
      {"admin_get_audit_log", {{"p_limit", 0}}},
      {"admin_get_audit_log", {{"p_limit", 501}}},
      {"admin_get_audit_log", {{"p_limit", 2.5}}},
      {"admin_get_audit_log", {{"p_limit", "80 OR 1=1"}}},
      {"admin_get_audit_log", {{"p_lectures", "oui"}}},
      {"admin_list_users", {{"p_limit", 5}}},
      {"admin_reset_compteur", {{"p_user_id", nobody}, {"p_cle", "factures"}, {"p_valeur", 3}}},
      {"admin_reset_compteur", {{"p_user_id", customer}, {"p_cle", "factures"}, {"p_valeur", 1e308}}},
      {"admin_reset_compteur", {{"p_user_id", customer}, {"p_cle", "factures"}}},
      {"admin_get_user_support", {{"p_user_id", nobody}}},
      {"admin_search_factures", {{"p_user_id", nobody}, {"p_query", "F26"}}},
      {"admin_search_factures", {{"p_user_id", customer}, {"p_query", std::string(101, 'x')}}},
      {"admin_update_user_profile", {{"p_user_id", nobody}, {"p_patch", json::object{{"nom", "X"}}}}},
      {"admin_update_user_profile", {{"p_user_id", customer}, {"p_patch", json::object{{"taux_tva_defaut", 1e308}}}}},
      {"admin_update_user_profile", {{"p_user_id", customer}, {"p_patch", json::object{{"nom", json::array{1}}}}}},
      {"admin_update_user_profile", {{"p_user_id", customer}, {"p_patch", json::object{{"franchise_tva", "oui"}}}}},
      {"admin_upsert_admin_user", {{"p_email", "a b@brelane.test"}, {"p_role", "support"}}},
      {"admin_upsert_admin_user", {{"p_email", "@brelane.test"}, {"p_role", "support"}}},
      {"admin_toggle_admin_user", {{"p_email", "support@brelane.test"}, {"p_actif", 1}}},
      {"admin_retour_brouillon", {{"p_facture_id", new_uuid()}, {"p_force", true}}},
  };
  auto rows = [&](const char* table) {
    std::int64_t n = 0;
    api.store().read([&](store::Transaction& tx) { n = tx.count(table, {}); });
    return n;
  };
  // A message must explain each refusal. Audit rows, counters, profiles and operators must all
  // keep their counts.
  for (auto& c : cases) {
    std::int64_t audit = audit_rows(), counters = rows("compteurs"), profiles = rows("profils"), admins = rows("admin_users");
    auto r = as_owner(c.fn, c.args);
    EXPECT_EQ(r.status, 400) << c.fn << " " << json::serialize(c.args) << " " << r.body;
    EXPECT_FALSE(RestClient::body(r).at("message").as_string().empty()) << c.fn;
    EXPECT_EQ(audit_rows(), audit) << c.fn;
    EXPECT_EQ(rows("compteurs"), counters) << c.fn;
    EXPECT_EQ(rows("profils"), profiles) << c.fn;
    EXPECT_EQ(rows("admin_users"), admins) << c.fn;
  }
  // Digits as a GET sends them are a number.
  EXPECT_EQ(as_owner("admin_get_audit_log", {{"p_limit", "5"}}).status, 200);
}

// Five sheets and five listings each give one consultation row that carries its count, followed by
// one action.
TEST_F(AdminTest, ConsultationsAreCountedApartFromActions) {
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(as_owner("admin_get_user_support", {{"p_user_id", customer}}).status, 200);
    ASSERT_EQ(as_owner("admin_list_users", {}).status, 200);
  }
  ASSERT_EQ(as_owner("admin_reset_compteur", {{"p_user_id", customer}, {"p_cle", "devis"}, {"p_valeur", 3}}).status, 200);
  // Five sheets and five lists are two rows; the default listing shows the action only.
  auto actions = RestClient::body(as_owner("admin_get_audit_log", {{"p_limit", 80}})).as_array();
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0].at("action").as_string(), "admin_reset_compteur");
  // With p_lectures true, consultations are listed too. counted adds each row's nombre, or 1 when
  // the row has none, so five repeats sum back to 5. The first listing's row is present, while
  // this listing's row is written after it reads.
  auto all = RestClient::body(as_owner("admin_get_audit_log", {{"p_limit", 80}, {"p_lectures", true}})).as_array();
  std::map<std::string, std::int64_t> counted;
  for (const auto& row : all) {
    auto* n = row.at("detail").as_object().if_contains("nombre");
    counted[std::string(row.at("action").as_string())] += n ? n->as_int64() : 1;
  }
  EXPECT_EQ(all.size(), 4u);  // sheets, lists, the action, the first listing
  EXPECT_EQ(counted["admin_get_user_support"], 5);
  EXPECT_EQ(counted["admin_list_users"], 5);
  EXPECT_EQ(counted["admin_get_audit_log"], 1);
}

// Settings are written straight to the store, past the API's checks: a pattern of 24 counter
// placeholders, one number ending in a letter, and one made of 400000 nines, far beyond any
// integer counter. The sheet must still answer 200 and report the invalid format, and a counter
// reset must still succeed.
TEST_F(AdminTest, SupportSheetOfSettingsStoredBeforeTheChecks) {
  std::string counters;
  for (int i = 0; i < 24; ++i) counters += "{#}";
  api.store().write([&](store::Transaction& tx) {
    tx.insert(store::Insert{"profils", {store::Row{{"id", customer},
                                                    {"numbering_config", json::object{{"factures", json::object{{"pattern", counters}}}}}}}});
    tx.insert(store::Insert{"factures", {store::Row{{"user_id", customer}, {"numero", std::string(49, '1') + "x"},
                                                    {"statut", "emise"}, {"date_emission", "2026-03-01"}},
                                         store::Row{{"user_id", customer}, {"numero", std::string(400'000, '9')},
                                                    {"statut", "emise"}, {"date_emission", "2026-03-02"}}}});
  });
  auto r = as_owner("admin_get_user_support", {{"p_user_id", customer}});
  ASSERT_EQ(r.status, 200) << r.body.substr(0, 300);
  std::string all = json::serialize(RestClient::body(r).at("problemes"));
  EXPECT_NE(all.find("Numerotation invalide"), std::string::npos) << all;
  EXPECT_NE(all.find("Factures : Le format du numéro est trop long"), std::string::npos) << all;
  EXPECT_EQ(as_owner("admin_reset_compteur", {{"p_user_id", customer}, {"p_cle", "factures"}, {"p_valeur", 1}}).status, 200);
}

TEST(AdminNumbering, CounterValueFollowsThePattern) {
  struct Case {
    const char* pattern;
    const char* prefix;
    const char* numero;
    long long value;  // -1: not this pattern
  } cases[] = {{"{PREFIX}{YY}{#}", "F", "F263", 3},       {"FAC-{YYYY}-{####}", "F", "FAC-2026-0007", 7},
               {"{PREFIX}-{YY}{MM}-{###}", "DEV", "DEV-2611-042", 42}, {"{Q}/{YY}-{#}", "", "3/26-15", 15},
               {"{PREFIX}{YY}{#}", "F", "G263", -1},      {"{PREFIX}.{#}", "A.B", "A.B.4", 4}};
  // counter_value reads the counter out of a number by its pattern and prefix, or gives nothing
  // when the number does not follow them. G263 fails the F prefix, and the prefix A.B, which
  // contains the separator, still yields 4.
  for (const auto& c : cases) {
    NumberingConfig cfg{c.prefix, c.pattern, "yearly"};
    auto v = counter_value(cfg, c.numero);
    if (c.value < 0) EXPECT_FALSE(v.has_value()) << c.numero;
    else EXPECT_EQ(v.value_or(-1), c.value) << c.numero;
  }
  // tm_year counts years from 1900 and tm_mon counts months from zero, so this is the third month.
  // Quarterly gives the first quarter, monthly gives 03, and continuous adds no period.
  std::tm tm{};
  tm.tm_year = 126;
  tm.tm_mon = 2;
  EXPECT_EQ(counter_key("factures", "quarterly", tm), "factures:2026-T1");
  EXPECT_EQ(counter_key("avoirs", "monthly", tm), "avoirs:2026-03");
  EXPECT_EQ(counter_key("devis", "continuous", tm), "devis");
}

}  // namespace
}  // namespace tolvane::server::rest::admin
