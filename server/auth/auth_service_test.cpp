/*
 * Drives the auth service end to end through its handle entry point: requests are built by hand,
 * and each test checks status codes, the JSON error shape, persisted rows and signed tokens. The
 * fixture owns the settings, the keys and a temporary store, and SetUp builds a fresh service over
 * them, so each test starts with empty tables and its own JWT secret. Helpers wrap the common
 * routes (sign-up, password sign-in, refresh) and read whole tables back, so tests can check what
 * was stored rather than only what was answered. A derived fixture turns on e-mail confirmation
 * before the base SetUp runs, and writes known confirmation tokens straight into the user table.
 */
#include "auth/auth_service.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "auth/jwt.h"
#include "auth/tokens.h"
#include "common/clock.h"
#include "common/ids.h"
#include "testing/temp_store.h"

namespace tolvane::server::auth {
namespace {

namespace json = boost::json;

// regex_match must cover the whole string, so a timestamp without exactly three fractional digits,
// or with an offset instead of Z, fails.
const std::regex kIsoMillis(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z)");

// gtest builds a new fixture instance for each test, so the store and the service never carry
// state from one test to the next.
class AuthServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The random suffix gives each test a different secret, so a token signed in one test cannot
    // verify in another; tests read keys_.jwt_secret back instead of spelling it out.
    keys_.jwt_secret = "test-secret-" + random_hex(16);
    keys_.anon_key = "sb_publishable_test";
    // The service is built here from whatever settings_ holds at this moment, so a derived fixture
    // must change settings_ before calling this.
    service_ = std::make_unique<AuthService>(Context{settings_, keys_, db_.store()});
  }

  // Splits target at the first '?', for example "/token?grant_type=password" into "/token" and
  // "grant_type=password". The request path gets the /auth/v1 prefix, but handle receives the bare
  // path as its route. Every request carries the publishable key as apikey; the JSON content type
  // is added only when there is a body, and Authorization only when a bearer token is given.
  http::Response call(const std::string& method, const std::string& target, const std::string& body = "",
                      const std::string& bearer = "", const std::string& remote = "203.0.113.7") {
    http::Request req;
    req.method = method;
    auto q = target.find('?');
    // substr(0, npos) keeps the whole target when there is no '?'.
    std::string path = target.substr(0, q);
    req.query = q == std::string::npos ? "" : target.substr(q + 1);
    req.path = "/auth/v1" + path;
    req.body = body;
    req.remote = remote;
    req.headers["apikey"] = keys_.anon_key;
    if (!body.empty()) req.headers["content-type"] = "application/json;charset=UTF-8";
    if (!bearer.empty()) req.headers["authorization"] = "Bearer " + bearer;
    return service_->handle(req, path);
  }

  // json::parse throws on a body that is not JSON, and as_object throws on one that is not an
  // object, so a malformed answer fails the test instead of slipping past later checks.
  static json::object body_of(const http::Response& r) { return json::parse(r.body).as_object(); }
  // at throws on a missing key and as_string on a value that is not a string, so an absent or
  // mistyped field fails loudly.
  static std::string str(const json::object& o, const char* key) { return std::string(o.at(key).as_string()); }

  static std::string credentials(const std::string& email, const std::string& password) {
    return json::serialize(json::object{{"email", email}, {"password", password}});
  }
  // The default password has ten characters, above the six-character minimum. A failure is
  // reported with EXPECT, not ASSERT, so the test goes on and gets whatever object the response
  // held.
  json::object sign_up(const std::string& email, const std::string& password = "motdepasse") {
    auto r = call("POST", "/signup", credentials(email, password));
    EXPECT_EQ(r.status, 200) << r.body;
    return body_of(r);
  }
  // The remote parameter lets the rate-limit test send sign-ins from different source addresses.
  http::Response sign_in(const std::string& email, const std::string& password,
                         const std::string& remote = "203.0.113.7") {
    return call("POST", "/token?grant_type=password", credentials(email, password), "", remote);
  }
  http::Response refresh(const std::string& token) {
    return call("POST", "/token?grant_type=refresh_token", json::serialize(json::object{{"refresh_token", token}}));
  }

  // Asserts the auth server's error shape and gives back the message.
  static std::string expect_error(const http::Response& r, int status, const std::string& code) {
    EXPECT_EQ(r.status, status) << r.body;
    json::object b = body_of(r);
    // The body repeats the HTTP status as code beside the symbolic error_code; both must match for
    // the shape to count.
    EXPECT_EQ(b.at("code").as_int64(), status) << r.body;
    EXPECT_EQ(str(b, "error_code"), code) << r.body;
    return str(b, "msg");
  }

  // A Select with only the table set carries no filters; the lambda stores the rows in out, which
  // is returned after the read transaction ends.
  store::Rows rows(const std::string& table) {
    store::Rows out;
    db_.store().read([&](store::Transaction& tx) {
      store::Select q;
      q.table = table;
      out = tx.select(q);
    });
    return out;
  }

  config::Settings settings_;
  config::Keys keys_;
  testing::TempStore db_;
  std::unique_ptr<AuthService> service_;
};

TEST_F(AuthServiceTest, SignUpAnswersASessionHoldingTheUser) {
  // The e-mail has surrounding spaces and mixed case, and the answer must show it trimmed and
  // lower-cased.
  auto r = call("POST", "/signup",
                R"({"email":"  Alice.Martin@Exemple.FR ","password":"s3cret-pass","data":{"nom":"Martin"}})");
  ASSERT_EQ(r.status, 200) << r.body;
  ASSERT_NE(r.find_header("Cache-Control"), nullptr);
  EXPECT_EQ(*r.find_header("Cache-Control"), "no-store");
  json::object s = body_of(r);
  EXPECT_EQ(str(s, "token_type"), "bearer");
  EXPECT_EQ(s.at("expires_in").as_int64(), 3600);
  // expires_at should be the current time plus expires_in; five seconds of slack absorbs the delay
  // between the request and this check.
  EXPECT_NEAR(static_cast<double>(s.at("expires_at").as_int64()), static_cast<double>(now_seconds() + 3600), 5);

  json::object u = s.at("user").as_object();
  const std::string id = str(u, "id");
  EXPECT_TRUE(is_uuid(id));
  EXPECT_EQ(str(u, "email"), "alice.martin@exemple.fr");
  EXPECT_EQ(str(u, "aud"), "authenticated");
  EXPECT_EQ(str(u, "role"), "authenticated");
  // With the default settings the account is confirmed at once, and sign-up opens a session, so
  // all five timestamps are already set.
  for (const char* k : {"email_confirmed_at", "confirmed_at", "last_sign_in_at", "created_at", "updated_at"})
    EXPECT_TRUE(std::regex_match(str(u, k), kIsoMillis)) << k << " = " << u.at(k);
  EXPECT_EQ(json::serialize(u.at("app_metadata")), R"({"provider":"email","providers":["email"]})");
  EXPECT_EQ(json::serialize(u.at("user_metadata")), R"({"nom":"Martin"})");
  EXPECT_TRUE(u.at("identities").as_array().empty());

  // The access token must verify with this test's secret, and its exp must equal the expires_at
  // sent in the same response.
  auto claims = verify_jwt(str(s, "access_token"), keys_.jwt_secret, now_seconds());
  ASSERT_TRUE(claims);
  EXPECT_EQ(claims->sub, id);
  EXPECT_EQ(claims->email, "alice.martin@exemple.fr");
  EXPECT_EQ(claims->role, "authenticated");
  EXPECT_EQ(claims->exp, s.at("expires_at").as_int64());

  // Stored: an argon2id hash, never the password; the refresh token's digest only.
  auto users = rows("auth_users");
  ASSERT_EQ(users.size(), 1u);
  const std::string hash = str(users[0], "encrypted_password");
  // rfind(prefix, 0) == 0 tests whether the stored hash starts with the argon2id prefix.
  EXPECT_EQ(hash.rfind("$argon2id$", 0), 0u) << hash;
  EXPECT_EQ(hash.find("s3cret-pass"), std::string::npos);
  const std::string refresh_token = str(s, "refresh_token");
  // 43 characters is the unpadded base64url length of 32 bytes; the check only requires at least
  // that.
  EXPECT_GE(refresh_token.size(), 43u);
  auto tokens = rows("auth_refresh_tokens");
  ASSERT_EQ(tokens.size(), 1u);
  // The row holds the SHA-256 hex digest of the token, and its session_id must be the one inside
  // the access token.
  EXPECT_EQ(str(tokens[0], "token_hash"), sha256_hex(refresh_token));
  EXPECT_EQ(str(tokens[0], "session_id"), claims->session_id);

  // GET /user with the fresh bearer token must return the same stored user and metadata.
  auto me = call("GET", "/user", "", str(s, "access_token"));
  ASSERT_EQ(me.status, 200) << me.body;
  EXPECT_EQ(str(body_of(me), "id"), id);
  EXPECT_EQ(json::serialize(body_of(me).at("user_metadata")), R"({"nom":"Martin"})");
}

TEST_F(AuthServiceTest, SignUpRefusesBadInputAndKnownAddresses) {
  sign_up("deja@exemple.fr");
  struct Case {
    std::string body;
    int status;
    const char* code;
  };
  // Each case fails a different check. Parsing is hit by truncated JSON, an array, a bare string
  // and an empty body. Size is hit by 70 KiB of spaces. The rest hit e-mail syntax, missing or
  // wrongly typed fields, password length, a non-object data, and an existing address that differs
  // only in case and a leading space.
  const std::vector<Case> cases = {
      {"{\"email\": \"x@exemple.fr\",", 400, "bad_json"},
      {"[1, 2]", 400, "bad_json"},
      {"\"text\"", 400, "bad_json"},
      {"", 400, "bad_json"},
      {std::string(70 * 1024, ' '), 413, "request_too_large"},
      {R"({"email":"pas-une-adresse","password":"motdepasse"})", 400, "email_address_invalid"},
      {R"({"email":"a@b","password":"motdepasse"})", 400, "email_address_invalid"},
      {R"({"password":"motdepasse"})", 400, "validation_failed"},
      {R"({"email":42,"password":"motdepasse"})", 400, "validation_failed"},
      {R"({"email":"x@exemple.fr"})", 400, "validation_failed"},
      {R"({"email":"x@exemple.fr","password":"12345"})", 422, "weak_password"},
      {R"({"email":"x@exemple.fr","password":"ééééé"})", 422, "weak_password"},
      {R"({"email":"x@exemple.fr","password":"motdepasse","data":"nom"})", 400, "validation_failed"},
      {R"({"email":" DEJA@Exemple.fr","password":"autremotdepasse"})", 422, "user_already_exists"},
  };
  for (const auto& c : cases) {
    auto r = call("POST", "/signup", c.body);
    // Every refusal must carry a non-empty msg in the shared error shape.
    std::string msg = expect_error(r, c.status, c.code);
    EXPECT_FALSE(msg.empty());
    // "autremotdepasse" contains "motdepasse", so this one check also covers the password sent in
    // the duplicate-address case.
    EXPECT_EQ(r.body.find("motdepasse"), std::string::npos) << "password echoed: " << r.body;
  }
  EXPECT_EQ(expect_error(call("POST", "/signup", R"({"email":"deja@exemple.fr","password":"motdepasse"})"), 422,
                         "user_already_exists"),
            "User already registered");
  // A five-character password fails on length only, and the answer names that reason.
  auto weak = body_of(call("POST", "/signup", R"({"email":"x@exemple.fr","password":"12345"})"));
  EXPECT_EQ(json::serialize(weak.at("weak_password")), R"({"reasons":["length"]})");
  // None of the refused requests created an account; the only row is the one from the first
  // sign_up.
  EXPECT_EQ(rows("auth_users").size(), 1u);
  // Six characters are enough, whatever their byte length.
  sign_up("six@exemple.fr", "éééééé");
}

// The two failures must be byte-identical, so the answer does not reveal whether an e-mail is
// registered.
TEST_F(AuthServiceTest, WrongPasswordAndUnknownEmailAnswerAlike) {
  sign_up("paul@exemple.fr", "bonmotdepasse");
  auto wrong = sign_in("paul@exemple.fr", "mauvais-mot");
  auto unknown = sign_in("personne@exemple.fr", "bonmotdepasse");
  EXPECT_EQ(expect_error(wrong, 400, "invalid_credentials"), "Invalid login credentials");
  EXPECT_EQ(wrong.status, unknown.status);
  EXPECT_EQ(wrong.body, unknown.body);

  // Sign-in normalizes the e-mail the same way sign-up does, so spaces and capitals still match
  // the account.
  auto ok = sign_in("  PAUL@exemple.fr", "bonmotdepasse");
  ASSERT_EQ(ok.status, 200) << ok.body;
  json::object s = body_of(ok);
  EXPECT_EQ(str(s.at("user").as_object(), "email"), "paul@exemple.fr");
  EXPECT_TRUE(verify_jwt(str(s, "access_token"), keys_.jwt_secret, now_seconds()));
  // One session from the sign-up, one from this sign-in.
  EXPECT_EQ(rows("auth_sessions").size(), 2u);
}

// Each refresh revokes the presented token and issues a new one in the same session. Presenting a
// revoked token again is treated as theft and ends the whole session.
TEST_F(AuthServiceTest, RefreshRotatesTokensAndReuseEndsTheSession) {
  json::object first = sign_up("rotation@exemple.fr");
  const std::string t1 = str(first, "refresh_token");

  auto r2 = refresh(t1);
  ASSERT_EQ(r2.status, 200) << r2.body;
  json::object second = body_of(r2);
  const std::string t2 = str(second, "refresh_token");
  EXPECT_NE(t2, t1);
  auto c1 = verify_jwt(str(first, "access_token"), keys_.jwt_secret, now_seconds());
  auto c2 = verify_jwt(str(second, "access_token"), keys_.jwt_secret, now_seconds());
  ASSERT_TRUE(c1 && c2);
  EXPECT_EQ(c2->session_id, c1->session_id) << "rotation stays in the same session";
  EXPECT_EQ(str(second.at("user").as_object(), "email"), "rotation@exemple.fr");

  auto r3 = refresh(t2);
  ASSERT_EQ(r3.status, 200) << r3.body;
  const std::string t3 = str(body_of(r3), "refresh_token");
  const std::string access3 = str(body_of(r3), "access_token");
  // After two rotations t1 and t2 are revoked and t3 is live, so exactly two rows must carry
  // revoked=true.
  int revoked = 0;
  for (const auto& t : rows("auth_refresh_tokens")) revoked += t.at("revoked").as_bool() ? 1 : 0;
  EXPECT_EQ(revoked, 2);

  // The first token comes back: theft. The whole session ends.
  EXPECT_EQ(expect_error(refresh(t1), 400, "refresh_token_already_used"), "Invalid Refresh Token: Already Used");
  // Reuse deletes the session's row and all of its refresh-token rows.
  EXPECT_TRUE(rows("auth_sessions").empty());
  EXPECT_TRUE(rows("auth_refresh_tokens").empty());
  // t3 was deleted with its session, so it is now unknown rather than already used.
  EXPECT_EQ(expect_error(refresh(t3), 400, "refresh_token_not_found"),
            "Invalid Refresh Token: Refresh Token Not Found");
  // access3 still has a valid signature and has not expired, but its session is gone, so /user
  // answers 403.
  expect_error(call("GET", "/user", "", access3), 403, "session_not_found");

  expect_error(refresh("never-issued-token"), 400, "refresh_token_not_found");
  // An empty object lacks refresh_token and fails validation before any lookup.
  expect_error(call("POST", "/token?grant_type=refresh_token", "{}"), 400, "validation_failed");
}

TEST_F(AuthServiceTest, ConcurrentRefreshesOfOneTokenLetOneThrough) {
  const std::string token = str(sign_up("course@exemple.fr"), "refresh_token");
  constexpr int kThreads = 6;
  std::vector<http::Response> answers(kThreads);
  {
    // A jthread joins when it is destroyed, so leaving this block waits for every refresh before
    // the answers are read.
    std::vector<std::jthread> threads;
    // i is captured by value, so each thread writes only its own slot of answers and no two
    // threads touch the same element.
    for (int i = 0; i < kThreads; ++i) threads.emplace_back([&, i] { answers[i] = refresh(token); });
  }
  int ok = 0, reused = 0, gone = 0;
  for (const auto& a : answers) {
    if (a.status == 200) ++ok;
    if (a.status == 400 && str(body_of(a), "error_code") == "refresh_token_already_used") ++reused;
    if (a.status == 400 && str(body_of(a), "error_code") == "refresh_token_not_found") ++gone;
  }
  // One rotation wins; the first loser sees a reused token and ends the
  // session, after which the token is not known at all.
  EXPECT_EQ(ok, 1);
  EXPECT_GE(reused, 1);
  // Every loser must get one of the two codes: with six threads that is one success and five
  // failures.
  EXPECT_EQ(reused + gone, kThreads - 1);
  // The reuse detected by a loser ends the session, even though one rotation succeeded.
  EXPECT_TRUE(rows("auth_sessions").empty());
}

TEST_F(AuthServiceTest, LogoutEndsTheSessionsOfItsScope) {
  sign_up("multi@exemple.fr", "motdepasse");
  struct Case {
    const char* scope;
    bool current_survives;
    bool others_survive;
  };
  // The cases run in this order against one account, so sessions left by earlier cases carry into
  // later ones. After "local", devices 1 and 2 of that round survive until "others" or "global"
  // ends them.
  for (const Case& c : {Case{"local", false, true}, Case{"others", true, false}, Case{"global", false, false}}) {
    // Three devices signed in (plus whatever earlier cases left).
    std::vector<json::object> devices;
    for (int i = 0; i < 3; ++i) devices.push_back(body_of(sign_in("multi@exemple.fr", "motdepasse")));
    const std::string target = std::string("/logout?scope=") + c.scope;
    // Device 0's token names the current session, which the scope is measured against.
    auto out = call("POST", target, "", str(devices[0], "access_token"));
    EXPECT_EQ(out.status, 204) << c.scope << " " << out.body;
    for (int i = 0; i < 3; ++i) {
      // Device 0 is the one that logged out; devices 1 and 2 are the others.
      bool expected = i == 0 ? c.current_survives : c.others_survive;
      auto me = call("GET", "/user", "", str(devices[i], "access_token"));
      EXPECT_EQ(me.status, expected ? 200 : 403) << c.scope << " device " << i;
      // A surviving session's refresh succeeds and rotates its token; an ended one's refresh fails
      // with 400.
      EXPECT_EQ(refresh(str(devices[i], "refresh_token")).status, expected ? 200 : 400) << c.scope << " device " << i;
    }
  }
  // The final global logout ends every session, including those left by earlier rounds.
  EXPECT_TRUE(rows("auth_sessions").empty()) << "global leaves none";

  json::object s = body_of(sign_in("multi@exemple.fr", "motdepasse"));
  // Without a scope, logout behaves as global.
  EXPECT_EQ(call("POST", "/logout", "", str(s, "access_token")).status, 204) << "global by default";
  EXPECT_TRUE(rows("auth_sessions").empty());
  // The same token again finds no session, so the answer is 403 rather than 204.
  expect_error(call("POST", "/logout", "", str(s, "access_token")), 403, "session_not_found");
  // No bearer token at all gives 401, not 403.
  expect_error(call("POST", "/logout"), 401, "no_authorization");
  json::object again = body_of(sign_in("multi@exemple.fr", "motdepasse"));
  // An unknown scope is refused before anything is ended.
  expect_error(call("POST", "/logout?scope=all", "", str(again, "access_token")), 400, "validation_failed");
}

TEST_F(AuthServiceTest, UserRefusesMissingForgedAndExpiredTokens) {
  json::object s = sign_up("jeton@exemple.fr");
  const std::string good = str(s, "access_token");
  // These are the valid claims of a live session; each case below changes one field and signs
  // again.
  auto claims = *verify_jwt(good, keys_.jwt_secret, now_seconds());
  // Copies the claims, applies one change, and signs with the given secret, so each forgery
  // differs from the good token in one way.
  auto with = [&](auto change, const std::string& secret) {
    Claims c = claims;
    change(c);
    return sign_jwt(c, secret);
  };
  // Takes the middle segment of the token: for "h.p.s" the first dot is at 1 and the last at 3, so
  // substr(2, 1) yields "p".
  const std::string payload = good.substr(good.find('.') + 1, good.rfind('.') - good.find('.') - 1);
  struct Case {
    const char* name;
    std::string authorization;  // the whole header; empty: none
    int status;
    const char* code;
  };
  // Format problems (no header, a non-bearer scheme) give 401. Tokens that fail signature, expiry,
  // algorithm or role checks give bad_jwt. Well-signed tokens whose session cannot be found for
  // that user give session_not_found.
  const std::vector<Case> cases = {
      {"no header", "", 401, "no_authorization"},
      {"not bearer", "Basic " + good, 401, "no_authorization"},
      {"garbage", "Bearer abc.def.ghi", 403, "bad_jwt"},
      {"other secret", "Bearer " + with([](Claims&) {}, "someone-else"), 403, "bad_jwt"},
      {"expired", "Bearer " + with([](Claims& c) { c.exp = now_seconds() - 1; }, keys_.jwt_secret), 403, "bad_jwt"},
      {"alg none", "Bearer " + base64url_encode(R"({"alg":"none","typ":"JWT"})") + "." + payload + ".", 403,
       "bad_jwt"},
      {"publishable key", "Bearer " + keys_.anon_key, 403, "bad_jwt"},
      {"anon role", "Bearer " + with([](Claims& c) { c.role = "anon"; }, keys_.jwt_secret), 403, "bad_jwt"},
      {"unknown session", "Bearer " + with([](Claims& c) { c.session_id = new_uuid(); }, keys_.jwt_secret), 403,
       "session_not_found"},
      {"no session", "Bearer " + with([](Claims& c) { c.session_id.clear(); }, keys_.jwt_secret), 403,
       "session_not_found"},
      // A session belongs to one user: another sub does not open it.
      {"another user", "Bearer " + with([](Claims& c) { c.sub = new_uuid(); }, keys_.jwt_secret), 403,
       "session_not_found"},
  };
  // The request is built without call, so that the raw Authorization value, or none at all, is
  // sent exactly as written.
  for (const auto& c : cases) {
    http::Request req;
    req.method = "GET";
    req.path = "/auth/v1/user";
    if (!c.authorization.empty()) req.headers["authorization"] = c.authorization;
    auto r = service_->handle(req, "/user");
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.body;
    EXPECT_EQ(str(body_of(r), "error_code"), c.code) << c.name;
  }
  // After all the forgeries the genuine token is still accepted.
  EXPECT_EQ(call("GET", "/user", "", good).status, 200);
}

TEST_F(AuthServiceTest, FailedSignInsSlowTheGuessersNotTheOwnersAddress) {
  // Signed up from 203.0.113.7, which thereby holds the account.
  sign_up("cible@exemple.fr", "le-bon-mot");
  // This address made the sign-up, and the test expects it to keep a separate allowance from
  // strangers.
  const std::string owner = "203.0.113.7";
  // Retry-After must be over 890 and at most 900 seconds: a lockout of at most 15 minutes, with a
  // few seconds allowed for elapsed time.
  auto expect_locked = [&](const http::Response& r) {
    std::string msg = expect_error(r, 429, "over_request_rate_limit");
    EXPECT_EQ(msg, "Trop de tentatives de connexion échouées. Réessayez dans 15 minutes.");
    ASSERT_NE(r.find_header("Retry-After"), nullptr);
    int retry = std::stoi(*r.find_header("Retry-After"));
    EXPECT_GT(retry, 890);
    EXPECT_LE(retry, 900);
  };
  // Five wrong passwords lock the guessing address for this e-mail: even the
  // right password from there is not examined.
  for (int i = 0; i < 5; ++i) expect_error(sign_in("cible@exemple.fr", "faux", "198.51.100.1"), 400, "invalid_credentials");
  // The e-mail differs only in case, so it counts against the same account.
  expect_locked(sign_in("Cible@exemple.fr", "le-bon-mot", "198.51.100.1"));
  // A second stranger's five reach the e-mail's ceiling: no unknown address
  // gets further, whatever it sends.
  for (int i = 0; i < 5; ++i) expect_error(sign_in("cible@exemple.fr", "faux", "198.51.100.2"), 400, "invalid_credentials");
  // This address has never failed; it is locked because the e-mail reached its ceiling from
  // unknown addresses.
  expect_locked(sign_in("cible@exemple.fr", "le-bon-mot", "198.51.100.3"));
  // The owner's address keeps its own allowance, and its success gives the
  // strangers nothing back.
  EXPECT_EQ(sign_in("cible@exemple.fr", "le-bon-mot", owner).status, 200);
  // The owner's success did not reset the strangers' count.
  expect_locked(sign_in("cible@exemple.fr", "le-bon-mot", "198.51.100.4"));
  // Its own typos count too: five, then even it waits.
  for (int i = 0; i < 5; ++i) expect_error(sign_in("cible@exemple.fr", "faux", owner), 400, "invalid_credentials");
  // Five failures from the owner's address lock it as well.
  expect_locked(sign_in("cible@exemple.fr", "le-bon-mot", owner));
  // Another account, from the strangers' address, is not affected.
  sign_up("voisin@exemple.fr", "autre-mot");
  // Counts are kept per e-mail, so the same guessing address can still sign in to another account.
  EXPECT_EQ(sign_in("voisin@exemple.fr", "autre-mot", "198.51.100.1").status, 200);
}

TEST_F(AuthServiceTest, SettingsProvidersAndUnknownRoutes) {
  auto settings = call("GET", "/settings");
  ASSERT_EQ(settings.status, 200);
  json::object s = body_of(settings);
  // With default settings only e-mail sign-in is enabled, sign-up is open and accounts are
  // confirmed at once.
  EXPECT_TRUE(s.at("external").as_object().at("email").as_bool());
  EXPECT_FALSE(s.at("external").as_object().at("google").as_bool());
  EXPECT_FALSE(s.at("external").as_object().at("azure").as_bool());
  EXPECT_FALSE(s.at("disable_signup").as_bool());
  EXPECT_TRUE(s.at("mailer_autoconfirm").as_bool());

  // An unconfigured provider gives validation_failed, with the provider's name quoted in the
  // message.
  EXPECT_EQ(expect_error(call("GET", "/authorize?provider=google&redirect_to=http%3A%2F%2Flocalhost"), 400,
                         "validation_failed"),
            "Le fournisseur de connexion « google » n'est pas configuré sur ce serveur.");
  // The percent-decoded value, with its tags, reaches the message lower-cased and reduced to
  // letters, so no markup from the query is echoed.
  EXPECT_EQ(expect_error(call("GET", "/authorize?provider=%3Cb%3EAzure%20AD%3C%2Fb%3E"), 400, "validation_failed"),
            "Le fournisseur de connexion « bazureadb » n'est pas configuré sur ce serveur.");
  // A missing provider is also a validation failure.
  expect_error(call("GET", "/authorize"), 400, "validation_failed");

  expect_error(call("GET", "/nowhere"), 404, "not_found");
  auto wrong_method = call("GET", "/signup");
  // The route exists, but only for POST, so the answer is 405 with an Allow header instead of 404.
  expect_error(wrong_method, 405, "method_not_allowed");
  ASSERT_NE(wrong_method.find_header("Allow"), nullptr);
  EXPECT_EQ(*wrong_method.find_header("Allow"), "POST");
  // An unknown grant_type is refused before the body is examined.
  expect_error(call("POST", "/token?grant_type=magic", "{}"), 400, "unsupported_grant_type");
  json::object session = sign_up("maj@exemple.fr");
  // PUT /user with data replaces the user metadata and returns the updated user.
  auto updated = call("PUT", "/user", R"({"data":{"a":1}})", str(session, "access_token"));
  ASSERT_EQ(updated.status, 200) << updated.body;
  EXPECT_EQ(body_of(updated).at("user_metadata").at("a").as_int64(), 1);
  // Password changes go through the same length check as sign-up.
  expect_error(call("PUT", "/user", R"({"password":"123"})", str(session, "access_token")), 422, "weak_password");
}

class AuthConfirmTest : public AuthServiceTest {
 protected:
  void SetUp() override {
    // These settings are set before the base SetUp, so the service is built with confirmation on,
    // the public URL and one allowed redirect origin.
    settings_.confirm_email = true;
    settings_.public_url = "https://app.exemple.fr";
    settings_.allowed_origins = {"tolvane://app"};
    AuthServiceTest::SetUp();
  }
  // The link token itself is only ever in the e-mail; plant a known one.
  void plant_link(const std::string& email, const std::string& token, std::int64_t sent_ms) {
    db_.store().write([&](store::Transaction& tx) {
      store::Update u;
      u.table = "auth_users";
      // The store holds the SHA-256 hex digest of a link token, and its send time decides whether
      // the link has expired.
      u.values = {{"confirmation_token", sha256_hex(token)}, {"confirmation_sent_at", iso_from_millis(sent_ms)}};
      // Matches the stored e-mail exactly, so callers pass the lower-case form that sign-up
      // stored.
      u.filters = {store::Filter{"email", store::Op::eq, false, {json::value(email)}}};
      tx.update(u);
    });
  }
};

TEST_F(AuthConfirmTest, SignUpWaitsForTheConfirmationLink) {
  auto r = call("POST", "/signup", credentials("nouveau@exemple.fr", "motdepasse"));
  ASSERT_EQ(r.status, 200) << r.body;
  json::object u = body_of(r);
  // With confirmation pending, sign-up returns the user object itself rather than a session.
  EXPECT_FALSE(u.contains("access_token"));
  EXPECT_FALSE(u.contains("email_confirmed_at"));
  EXPECT_TRUE(std::regex_match(str(u, "confirmation_sent_at"), kIsoMillis));
  EXPECT_EQ(str(u, "email"), "nouveau@exemple.fr");
  EXPECT_TRUE(rows("auth_sessions").empty());
  auto users = rows("auth_users");
  ASSERT_EQ(users.size(), 1u);
  // The stored token has the shape of a SHA-256 hex digest, 64 lowercase hex characters.
  EXPECT_TRUE(std::regex_match(str(users[0], "confirmation_token"), std::regex("[0-9a-f]{64}")));
  // The settings route reports autoconfirm as off once confirmation is required.
  EXPECT_FALSE(body_of(call("GET", "/settings")).at("mailer_autoconfirm").as_bool());

  // Only the holder of the password learns that confirmation is pending.
  expect_error(sign_in("nouveau@exemple.fr", "faux-mot"), 400, "invalid_credentials");
  // The right password reveals the pending confirmation, and the message mentions confirming.
  EXPECT_NE(expect_error(sign_in("nouveau@exemple.fr", "motdepasse"), 400, "email_not_confirmed").find("confirm"),
            std::string::npos);

  // This replaces the random token that sign-up stored with one the test knows.
  plant_link("nouveau@exemple.fr", "lien-secret", now_millis());
  // A token_hash that matches no stored digest is reported as otp_expired.
  expect_error(call("POST", "/verify", R"({"type":"signup","token_hash":"autre-secret"})"), 403, "otp_expired");
  // A correct token paired with another e-mail is refused the same way.
  expect_error(call("POST", "/verify", R"({"type":"signup","token":"lien-secret","email":"x@exemple.fr"})"), 403,
               "otp_expired");
  // The raw link token is sent in the token_hash field, and it opens a session and marks the
  // e-mail confirmed.
  auto v = call("POST", "/verify", R"({"type":"signup","token_hash":"lien-secret"})");
  ASSERT_EQ(v.status, 200) << v.body;
  json::object session = body_of(v);
  EXPECT_TRUE(verify_jwt(str(session, "access_token"), keys_.jwt_secret, now_seconds()));
  EXPECT_TRUE(std::regex_match(str(session.at("user").as_object(), "email_confirmed_at"), kIsoMillis));
  // Used once only; the account now signs in.
  expect_error(call("POST", "/verify", R"({"type":"signup","token_hash":"lien-secret"})"), 403, "otp_expired");
  EXPECT_EQ(sign_in("nouveau@exemple.fr", "motdepasse").status, 200);
}

TEST_F(AuthConfirmTest, LinkRedirectsToTheApplicationWithTheSessionOrTheError) {
  sign_up("a@exemple.fr");
  sign_up("b@exemple.fr");
  sign_up("c@exemple.fr");
  sign_up("d@exemple.fr");
  plant_link("a@exemple.fr", "lien-a", now_millis());
  plant_link("b@exemple.fr", "lien-b", now_millis());
  // Links last one hour.
  plant_link("c@exemple.fr", "lien-c", now_millis() - 61LL * 60 * 1000);
  plant_link("d@exemple.fr", "lien-d", now_millis() - 59LL * 60 * 1000);
  struct Case {
    const char* target;
    const char* location_prefix;
    bool session;
  };
  // A redirect_to outside the allowed origins falls back to the public URL, while an allowed
  // origin keeps its path. An expired link and a second use of lien-a both redirect with an error
  // fragment instead of tokens.
  const std::vector<Case> cases = {
      {"/verify?token=lien-a&type=signup&redirect_to=https%3A%2F%2Fevil.example%2F",
       "https://app.exemple.fr/#access_token=", true},
      {"/verify?token=lien-b&type=signup&redirect_to=tolvane%3A%2F%2Fapp%2Fbienvenue",
       "tolvane://app/bienvenue#access_token=", true},
      {"/verify?token=lien-c&type=signup", "https://app.exemple.fr/#error=access_denied&error_code=otp_expired", false},
      {"/verify?token=lien-d&type=signup", "https://app.exemple.fr/#access_token=", true},
      {"/verify?token=lien-a&type=signup", "https://app.exemple.fr/#error=access_denied&error_code=otp_expired", false},
  };
  for (const auto& c : cases) {
    auto r = call("GET", c.target);
    // Every case, success or failure, is answered with a 303 redirect.
    ASSERT_EQ(r.status, 303) << c.target << " " << r.body;
    ASSERT_NE(r.find_header("Location"), nullptr);
    const std::string& location = *r.find_header("Location");
    EXPECT_EQ(location.rfind(c.location_prefix, 0), 0u) << location;
    // Error redirects carry no tokens to check.
    if (!c.session) continue;
    std::smatch m;
    // Captures the access and refresh tokens from the fragment, which must end with the bearer
    // token type and the signup type.
    ASSERT_TRUE(std::regex_search(location, m, std::regex("access_token=([^&]+)&.*refresh_token=([^&]+)&token_type="
                                                          "bearer&type=signup$")))
        << location;
    auto claims = verify_jwt(m[1].str(), keys_.jwt_secret, now_seconds());
    ASSERT_TRUE(claims);
    // The refresh token from the fragment works against the refresh route.
    EXPECT_EQ(refresh(m[2].str()).status, 200) << "the refresh token of the fragment works";
  }
}

}  // namespace
}  // namespace tolvane::server::auth
