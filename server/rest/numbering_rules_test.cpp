/*
 * Checks the numbering rules against a JSON case file shared with the interface's tests, then
 * checks that the table API refuses bad numbering settings and overlong numbers on every write
 * path. Each case lists an input with the expected problem message or null. The helpers turn an
 * empty optional and a JSON null into the same text "null", so EXPECT_EQ compares outcomes
 * directly. The write test goes through RestClient as one freshly generated user and creates that
 * user's profile first, so the later updates have a row to hit.
 */
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <fstream>
#include <sstream>

#include "rest/admin/numbering.h"
#include "rest/numbering_rules.h"
#include "testing/rest_client.h"

namespace tolvane::server::rest {
namespace {

namespace json = boost::json;
using testing::RestClient;

// The case file the interface's tests read too.
json::object shared_cases() {
  // The directory comes from the TOLVANE_TESTDATA macro. The whole file is read into a string
  // before parsing, and a missing or unreadable file leaves that string empty, so json::parse
  // throws and the test fails.
  std::ifstream in(std::string(TOLVANE_TESTDATA) + "/numbering.json");
  std::stringstream text;
  text << in.rdbuf();
  return json::parse(text.str()).as_object();
}

// An empty optional here and a JSON null in the case file both become "null", so "no problem
// expected" and "no problem found" compare equal as strings.
std::string problem_or_null(const std::optional<std::string>& p) { return p ? *p : "null"; }
std::string expected(const json::value& v) { return v.is_null() ? "null" : std::string(v.as_string()); }

// Reads an ISO "YYYY-MM-DD" text by fixed offsets, skipping the separators: "2026-03-05" gives
// tm_year 126, tm_mon 2 and tm_mday 5, and every other field stays zero.
std::tm date_of(std::string_view iso) {
  std::tm tm{};
  tm.tm_year = std::stoi(std::string(iso.substr(0, 4))) - 1900;
  tm.tm_mon = std::stoi(std::string(iso.substr(5, 2))) - 1;
  tm.tm_mday = std::stoi(std::string(iso.substr(8, 2)));
  return tm;
}

// The pattern, prefix or serialized config is streamed into each assertion so a failure names the
// case that failed.
TEST(NumberingRules, SharedCasesOfPatternsPrefixesAndSettings) {
  json::object cases = shared_cases();
  for (const auto& c : cases.at("patterns").as_array()) {
    std::string pattern(c.at("pattern").as_string());
    EXPECT_EQ(problem_or_null(numbering_pattern_problem(pattern)), expected(c.at("problem"))) << pattern;
  }
  for (const auto& c : cases.at("prefixes").as_array()) {
    std::string prefix(c.at("prefix").as_string());
    EXPECT_EQ(problem_or_null(numbering_prefix_problem(prefix)), expected(c.at("problem"))) << prefix;
  }
  for (const auto& c : cases.at("configs").as_array())
    EXPECT_EQ(problem_or_null(numbering_config_problem(c.at("config"))), expected(c.at("problem")))
        << json::serialize(c.at("config"));
}

// Each number formed from a value must read back to that same value. The period is "yearly" for
// every case, and value_or(-1) turns a failed read into a mismatch rather than an exception.
TEST(NumberingRules, NumbersFormedAndReadBack) {
  json::object cases = shared_cases();
  for (const auto& c : cases.at("formats").as_array()) {
    admin::NumberingConfig cfg{std::string(c.at("prefix").as_string()), std::string(c.at("pattern").as_string()), "yearly"};
    std::string numero = admin::format_number(cfg, c.at("value").as_int64(), date_of(c.at("date").as_string()));
    EXPECT_EQ(numero, c.at("numero").as_string()) << cfg.pattern;
    EXPECT_EQ(admin::counter_value(cfg, numero).value_or(-1), c.at("value").as_int64()) << numero;
  }
  for (const auto& c : cases.at("matches").as_array()) {
    admin::NumberingConfig cfg{std::string(c.at("prefix").as_string()), std::string(c.at("pattern").as_string()), "yearly"};
    auto value = admin::counter_value(cfg, std::string(c.at("numero").as_string()));
    // A null expected value means the number must not match the settings at all.
    if (c.at("value").is_null()) {
      EXPECT_FALSE(value.has_value()) << c.at("numero");
    } else {
      EXPECT_EQ(value.value_or(-1), c.at("value").as_int64()) << c.at("numero");
    }
  }
}

// Settings and numbers stored before the checks: the regular expression this
// matcher replaced backtracked for minutes on the first and overflowed the
// stack on the second. One pass each now.
TEST(NumberingRules, MatcherReadsHostileStoredDataInOnePass) {
  // Twenty-four "{#}" counters in a row are checked against 48 ones followed by "x"; the trailing
  // "x" fits no counter, so no value may come back, and the call must still return promptly.
  std::string many_counters;
  for (int i = 0; i < 24; ++i) many_counters += "{#}";
  admin::NumberingConfig hostile{"F", many_counters, "yearly"};
  EXPECT_FALSE(admin::counter_value(hostile, std::string(48, '1') + "x").has_value());

  admin::NumberingConfig plain{"F", "{PREFIX}{#}", "yearly"};
  // "F" followed by 400,000 nines is refused by both the plain and the many-counter settings.
  std::string huge = "F" + std::string(400'000, '9');
  EXPECT_FALSE(admin::counter_value(plain, huge).has_value());  // more than any counter holds
  EXPECT_FALSE(admin::counter_value(hostile, huge).has_value());
  // Leading zeros do not count against the size: 399,998 zeros followed by "42" still read back as
  // 42.
  std::string padded = "F" + std::string(399'998, '0') + "42";
  EXPECT_EQ(admin::counter_value(plain, padded).value_or(-1), 42);
}

// Each test runs as a new user id from new_uuid. status() keeps only the HTTP status of the call.
class NumberingWrites : public ::testing::Test {
 protected:
  RestClient api;
  std::string user = new_uuid();
  int status(const std::string& method, const std::string& target, const std::string& body,
             std::map<std::string, std::string> headers = {}) {
    return api.call(user, method, target, body, std::move(headers)).status;
  }
};

// The cases run in order against one profile. Each refused case must also carry a non-empty
// message, and the final read shows that none of the refused writes changed the stored pattern.
TEST_F(NumberingWrites, EveryTableWriteChecksSettingsAndNumbers) {
  std::string hostile = R"({"numbering_config":{"factures":{"pattern":"{#}{#}{#}{#}{#}{#}"}}})";
  std::string good = R"({"numbering_config":{"factures":{"prefix":"F","pattern":"F-{YYYY}-{####}","period":"monthly"}}})";
  const std::map<std::string, std::string> merge{{"prefer", "resolution=merge-duplicates,return=representation"}};
  // The update cases target this profile by id, so it must exist before they run.
  ASSERT_EQ(status("POST", "/profils", good), 201);
  struct Case {
    const char* name;
    const char* method;
    std::string target, body;
    std::map<std::string, std::string> headers;
    int want;
  } cases[] = {
      {"profile update", "PATCH", "/profils?id=eq." + user, hostile, {}, 400},
      {"profile upsert", "POST", "/profils?on_conflict=id", hostile, merge, 400},
      {"profile as text", "PATCH", "/profils?id=eq." + user, R"({"numbering_config":"{}"})", {}, 400},
      {"invoice number of 65", "POST", "/factures", R"({"statut":"emise","numero":")" + std::string(65, '7') + "\"}", {}, 400},
      {"quote number of 65", "POST", "/devis", R"({"numero":")" + std::string(65, 'D') + "\"}", {}, 400},
      {"quote number recalled", "POST", "/factures", R"({"numero":"F1","devis_numero":")" + std::string(65, 'D') + "\"}", {}, 400},
      {"number of 64 accented", "POST", "/factures", R"({"statut":"brouillon","numero":")" + [] {
         std::string s;
         for (int i = 0; i < 64; ++i) s += "é";
         return s;
       }() + "\"}", {}, 201},
      {"settings still good", "PATCH", "/profils?id=eq." + user, good, {}, 200},
  };
  for (auto& c : cases) {
    auto r = api.call(user, c.method, c.target, c.body, c.headers);
    EXPECT_EQ(r.status, c.want) << c.name << " " << r.body;
    if (c.want == 400) {
      EXPECT_NE(RestClient::body(r).at("message").as_string().size(), 0u) << c.name;
    }
  }
  // The application/vnd.pgrst.object+json accept header asks for one object instead of a
  // one-element array.
  auto stored = RestClient::body(api.call(user, "GET", "/profils?select=numbering_config", "",
                                          {{"accept", "application/vnd.pgrst.object+json"}}));
  EXPECT_EQ(stored.at("numbering_config").at("factures").at("pattern").as_string(), "F-{YYYY}-{####}");
}

}  // namespace
}  // namespace tolvane::server::rest
