#include <gtest/gtest.h>

#include "rest/issued_numbers.h"
#include "testing/rest_client.h"

namespace tolvane::server::rest {
namespace {

namespace json = boost::json;
using testing::RestClient;

std::tm day(int year, int month) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = 15;
  return t;
}

TEST(FormatNumber, FillsThePatternAsTheInterfaceDoes) {
  struct Case {
    const char* pattern;
    const char* prefix;
    std::int64_t value;
    std::tm date;
    const char* expected;
  } cases[] = {
      {"FAC-{YYYY}-{####}", "", 7, day(2026, 3), "FAC-2026-0007"},
      {"FAC-{YYYY}-{####}", "", 12345, day(2026, 3), "FAC-2026-12345"},
      {"{PREFIX}-{YY}{MM}-{###}", "DEV", 42, day(2026, 11), "DEV-2611-042"},
      {"{Q}/{YY}-{#}", "", 5, day(2026, 8), "3/26-5"},
      {"{PREFIX}{YY}{#}", "F", 3, day(2026, 1), "F263"},
      {"{##}{#}", "", 4, day(2026, 1), "044"},
      {"SANS-COMPTEUR", "F", 9, day(2026, 1), "SANS-COMPTEUR"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_number(c.pattern, c.prefix, c.value, c.date), c.expected) << c.pattern;
}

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
  EXPECT_EQ(insert("F-9" + std::to_string(credit)), 400);  // a credit-note value is not an invoice's
}

}  // namespace
}  // namespace tolvane::server::rest
