/*
 * Checks through the REST client that an issued invoice is accepted only under a number carrying a
 * counter value handed out for invoices, and only once, while an import keeps its own number. Each
 * test uses a fresh user id, so its counters and grants start empty.
 */
#include <gtest/gtest.h>

#include "rest/issued_numbers.h"
#include "testing/rest_client.h"

namespace tolvane::server::rest {
namespace {

namespace json = boost::json;
using testing::RestClient;

class IssuedNumberTest : public ::testing::Test {
 protected:
  int insert(const std::string& numero, const std::string& statut = "emise") {
    json::object row{{"numero", numero}, {"statut", statut}, {"titre", "Toiture"}};
    return api.call(user, "POST", "/factures", json::serialize(row)).status;
  }
  std::int64_t next(const std::string& key) {
    return RestClient::body(api.rpc(user, "next_numero", {{"p_cle", key}})).to_number<std::int64_t>();
  }
  RestClient api;
  std::string user = new_uuid();
};

TEST_F(IssuedNumberTest, EachHandedOutValueIsIssuedOnceUnderItsKind) {
  EXPECT_EQ(insert("F261"), 400);  // never handed out
  std::int64_t v = next("factures:2026");
  std::string numero = "F-" + std::to_string(v);
  EXPECT_EQ(insert("X" + std::to_string(v), "importee"), 201);  // an import keeps its own number
  EXPECT_EQ(insert(numero), 201);
  EXPECT_EQ(insert("G-" + std::to_string(v)), 400);  // the value was taken
  std::int64_t credit = next("avoirs:2026");
  // The credit value is still the trailing digits of this number, but its grant is kept under an
  // avoirs key, so an invoice cannot take it.
  EXPECT_EQ(insert("F-9" + std::to_string(credit)), 400);  // a credit-note value is not an invoice's
}

}  // namespace
}  // namespace tolvane::server::rest
