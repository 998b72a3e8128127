/*
 * Drives external sign-in through the whole AuthService handler with only google configured, at a
 * loopback port, so every provider call fails as unavailable. The tests cover which providers
 * settings reports, the error redirect for an unreachable provider, malformed client challenges,
 * state handling on callback, and the PKCE token exchange. For that exchange, the user and flow
 * code are written straight into the store.
 */
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <memory>
#include <string>

#include "auth/auth_service.h"
#include "auth/jwt.h"
#include "auth/oidc_flows.h"
#include "auth/tokens.h"
#include "common/clock.h"
#include "common/ids.h"
#include "testing/temp_store.h"

namespace tolvane::server::auth {
namespace {

namespace json = boost::json;

// The service with Google configured at an issuer nobody answers for.
class ExternalSignInTest : public ::testing::Test {
 protected:
  // The issuer is plain http, so oidc_allow_http is set too. Each test gets a fresh random JWT
  // secret.
  void SetUp() override {
    settings_.public_url = "https://app.exemple.fr";
    settings_.oidc_google = {"http://127.0.0.1:1", "client-id", "client-secret"};
    settings_.oidc_allow_http = true;
    keys_.jwt_secret = "test-secret-" + random_hex(16);
    keys_.anon_key = "sb_publishable_test";
    service_ = std::make_unique<AuthService>(Context{settings_, keys_, db_.store()});
  }

  // Splits target at the first "?". The handler gets the bare path, while req.path carries the
  // /auth/v1 prefix. For example, "/authorize?provider=azure" gives path "/authorize", query
  // "provider=azure" and req.path "/auth/v1/authorize".
  http::Response call(const std::string& method, const std::string& target, const std::string& body = "") {
    http::Request req;
    req.method = method;
    auto q = target.find('?');
    std::string path = target.substr(0, q);
    req.query = q == std::string::npos ? "" : target.substr(q + 1);
    req.path = "/auth/v1" + path;
    req.body = body;
    req.remote = "203.0.113.9";
    return service_->handle(req, path);
  }
  static std::string location(const http::Response& r) {
    const std::string* l = r.find_header("Location");
    return l ? *l : std::string();
  }
  // Parses the body as JSON. A body that is not an object with error_code throws and fails the
  // test.
  static std::string error_code(const http::Response& r) {
    return std::string(json::parse(r.body).as_object().at("error_code").as_string());
  }

  config::Settings settings_;
  config::Keys keys_;
  testing::TempStore db_;
  std::unique_ptr<AuthService> service_;
};

TEST_F(ExternalSignInTest, SettingsNameTheConfiguredProviders) {
  auto s = json::parse(call("GET", "/settings").body).as_object().at("external").as_object();
  EXPECT_TRUE(s.at("google").as_bool());
  EXPECT_FALSE(s.at("azure").as_bool());
  // An unconfigured provider is refused before any redirect.
  auto azure = call("GET", "/authorize?provider=azure");
  EXPECT_EQ(azure.status, 400);
  EXPECT_EQ(error_code(azure), "validation_failed");
}

TEST_F(ExternalSignInTest, AnUnreachableProviderSendsTheBrowserBackWithAnError) {
  // The encoded redirect_to is kept even though the provider fails, and the error fragment lands
  // on it.
  auto r = call("GET", "/authorize?provider=google&redirect_to=https%3A%2F%2Fapp.exemple.fr%2Fdevis");
  ASSERT_EQ(r.status, 303) << r.body;
  EXPECT_EQ(location(r).rfind("https://app.exemple.fr/devis#error=temporarily_unavailable&error_code=", 0), 0u)
      << location(r);
  EXPECT_NE(location(r).find("error_description=Le%20fournisseur"), std::string::npos) << location(r);
}

TEST_F(ExternalSignInTest, AMalformedClientChallengeIsRefused) {
  const std::string good(43, 'a');
  // A too-short challenge and an unknown method both get 400. Upper-case "S256" is accepted.
  EXPECT_EQ(call("GET", "/authorize?provider=google&code_challenge=short&code_challenge_method=s256").status, 400);
  EXPECT_EQ(call("GET", "/authorize?provider=google&code_challenge=" + good + "&code_challenge_method=md5").status,
            400);
  // A well-formed one gets as far as the (unreachable) provider.
  EXPECT_EQ(call("GET", "/authorize?provider=google&code_challenge=" + good + "&code_challenge_method=S256").status,
            303);
}

TEST_F(ExternalSignInTest, AnUnknownOrMissingStateGoesBackToThePublicOrigin) {
  const std::string state = begin_flow(db_.store(), Flow{"google", "https://app.exemple.fr/x", "v", "n", "", ""},
                                       now_millis());
  // A tampered state and a missing one both find no flow, so both go to the public origin. The
  // tampered one leaves the real state unspent, and it is used below.
  for (const std::string& target : {"/callback?code=abc&state=" + state + "tampered", std::string("/callback?code=abc")}) {
    auto r = call("GET", target);
    ASSERT_EQ(r.status, 303);
    EXPECT_EQ(location(r).rfind("https://app.exemple.fr/#error=invalid_request&error_code=bad_oauth_state&"
                                "error_description=",
                                0),
              0u)
        << location(r);
  }
  // The provider's own refusal comes back to the flow's address, and spends the state.
  auto refused = call("GET", "/callback?error=access_denied&state=" + state);
  ASSERT_EQ(refused.status, 303);
  EXPECT_EQ(location(refused).rfind("https://app.exemple.fr/x#error=access_denied&error_code=bad_oauth_callback", 0),
            0u)
      << location(refused);
  // Replaying the state after the refused callback finds it spent.
  EXPECT_NE(location(call("GET", "/callback?code=abc&state=" + state)).find("bad_oauth_state"), std::string::npos);
}

TEST_F(ExternalSignInTest, PkceGrantExchangesAOneTimeCodeForASession) {
  const std::string user_id = new_uuid();
  const std::string verifier = new_opaque_token();
  std::string code;
  db_.store().write([&](store::Transaction& tx) {
    store::Insert u;
    u.table = "auth_users";
    u.rows = {store::Row{{"id", user_id}, {"email", "ana@exemple.fr"}, {"email_confirmed_at", now_iso()},
                         {"created_at", now_iso()}, {"updated_at", now_iso()}}};
    tx.insert(u);
    // Issues the flow code directly, with the S256 challenge of the test's verifier, skipping the
    // provider round trip.
    code = issue_flow_code(tx, user_id, Flow{"google", "", "", "", s256_challenge(verifier), "s256"}, now_millis());
  });
  auto body = [](const std::string& c, const std::string& v) {
    return json::serialize(json::object{{"auth_code", c}, {"code_verifier", v}});
  };
  // A body without code_verifier gets 400, and an unknown code gets flow_state_not_found.
  auto missing = call("POST", "/token?grant_type=pkce", R"({"auth_code":"x"})");
  EXPECT_EQ(missing.status, 400);
  EXPECT_EQ(error_code(call("POST", "/token?grant_type=pkce", body("inconnu", verifier))), "flow_state_not_found");

  auto r = call("POST", "/token?grant_type=pkce", body(code, verifier));
  ASSERT_EQ(r.status, 200) << r.body;
  json::object s = json::parse(r.body).as_object();
  // The access token verifies with the test's secret and names the inserted user.
  auto claims = verify_jwt(std::string(s.at("access_token").as_string()), keys_.jwt_secret, now_seconds());
  ASSERT_TRUE(claims);
  EXPECT_EQ(claims->sub, user_id);
  EXPECT_EQ(s.at("user").as_object().at("email").as_string(), "ana@exemple.fr");
  EXPECT_FALSE(std::string(s.at("refresh_token").as_string()).empty());

  // A second exchange of the same code gets 404, so each code is single use.
  auto again = call("POST", "/token?grant_type=pkce", body(code, verifier));
  EXPECT_EQ(again.status, 404);
  EXPECT_EQ(error_code(again), "flow_state_not_found");
}

}  // namespace
}  // namespace tolvane::server::auth
