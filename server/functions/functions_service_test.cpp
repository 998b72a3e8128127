/*
 * Tests FunctionsService on its own, with test functions in place of the document ones, over a
 * SQLite store in a fresh temporary directory. The tests check that sign-in is enforced before any
 * name lookup, that unknown names get a 404 echoing a sanitised name, and that calls reach the
 * handler with the caller and subpath. They also check that a handler's exception message is kept
 * out of the 500 answer and that add refuses duplicate or malformed names.
 */
#include "functions/functions_service.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <boost/json/parse.hpp>

#include <filesystem>

#include "auth/jwt.h"
#include "common/clock.h"
#include "common/ids.h"
#include "store/sqlite/sqlite_store.h"

namespace tolvane::server::functions {
namespace {

namespace fs = std::filesystem;
namespace json = boost::json;

class FunctionsServiceTest : public ::testing::Test {
 protected:
  // dir_ is declared before store_, so the directory exists before the database file is opened
  // inside it.
  FunctionsServiceTest() : dir_(make_dir()), store_((dir_ / "db.sqlite").string()) {
    settings_.data_dir = dir_.string();
    keys_.jwt_secret = "functions-test-secret-0123456789abcdef";
    keys_.anon_key = "sb_publishable_test";
    // Migrated before any test, so the store has its tables.
    store_.migrate();
  }
  ~FunctionsServiceTest() override { fs::remove_all(dir_); }

  static fs::path make_dir() {
    std::string tmpl = (fs::temp_directory_path() / "functions-test-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, which is why it is given tmpl.data() and not a copy.
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp");
    return tmpl;
  }

  // The returned Context refers to fixture members, so a service built from it must not outlive
  // the fixture.
  Context context() { return Context{settings_, keys_, store_}; }

  http::Request request(std::string path, std::string authorization) const {
    http::Request r;
    r.method = "POST";
    r.path = "/functions/v1" + path;
    r.headers["apikey"] = keys_.anon_key;
    r.headers["content-type"] = "application/json";
    // An empty string means no authorization header, the anonymous case.
    if (!authorization.empty()) r.headers["authorization"] = std::move(authorization);
    r.body = R"({"type":"devis"})";
    return r;
  }

  std::string bearer(const std::string& user, const std::string& secret) const {
    auth::Claims c;
    c.sub = user;
    c.email = "artisan@exemple.fr";
    c.iat = now_seconds();
    c.exp = c.iat + 3600;
    return "Bearer " + auth::sign_jwt(c, secret);
  }

  static std::string error_of(const http::Response& r) {
    return std::string(json::parse(r.body).as_object().at("error").as_string());
  }

  fs::path dir_;
  config::Settings settings_;
  config::Keys keys_;
  store::sqlite::SqliteStore store_;
  const std::string user_ = new_uuid();
};

TEST_F(FunctionsServiceTest, CallersMustBeSignedInBeforeAnythingElse) {
  FunctionsService service(context());
  // No header, the public key used as a bearer token, a token signed with another secret, and a
  // Basic credential are all refused.
  for (const std::string& auth : {std::string(), "Bearer " + keys_.anon_key, bearer(user_, "another-secret"),
                                  std::string("Basic dXNlcjpwYXNz")}) {
    // No function is registered in this test, so answering 401 and not 404 shows the caller is
    // checked before the name.
    for (const std::string_view name : {"/send-document-email", "/document-pdf"}) {
      auto r = service.handle(request(std::string(name), auth), name);
      EXPECT_EQ(r.status, 401) << auth << " " << name;
      EXPECT_EQ(error_of(r).rfind("Connexion requise", 0), 0u);
    }
  }
}

TEST_F(FunctionsServiceTest, UnknownNamesAnswerNotFoundWithTheSanitisedName) {
  FunctionsService service(context());
  struct Case {
    std::string path;
    std::string shown;
  };
  // Uppercase letters are kept in the echo, the 100-character name is cut to 64 characters plus
  // "…", and an empty path gives an empty name.
  const Case cases[] = {
      {"/document-pdf", "document-pdf"},
      {"/chorus-pro-submit/extra", "chorus-pro-submit"},
      {"/<img src=x>", "_img_src_x_"},
      {"/Facturx_XML", "Facturx_XML"},
      {"/" + std::string(100, 'a'), std::string(64, 'a') + "…"},
      {"", ""},
  };
  for (const auto& c : cases) {
    auto r = service.handle(request(c.path, bearer(user_, keys_.jwt_secret)), c.path);
    EXPECT_EQ(r.status, 404) << c.path;
    EXPECT_EQ(error_of(r), "Fonction serveur inconnue : " + c.shown);
    // Errors are JSON even for names that do not exist.
    EXPECT_EQ(r.find_header("Content-Type")->rfind("application/json", 0), 0u);
  }
}

TEST_F(FunctionsServiceTest, RegisteredFunctionsReceiveTheCallAndTheCaller) {
  FunctionsService service(context());
  service.add("echo", [](const Call& call) {
    return http::Response::json(200, R"({"user":")" + call.caller.user_id + R"(","sub":")" +
                                         std::string(call.subpath) + R"(","body":)" + call.request.body + "}");
  });
  // The message looks like an internal path; the 500 answer must not repeat it.
  service.add("fails", [](const Call&) -> http::Response { throw std::runtime_error("/secret/path"); });

  auto ok = service.handle(request("/echo/x", bearer(user_, keys_.jwt_secret)), "/echo/x");
  ASSERT_EQ(ok.status, 200) << ok.body;
  auto o = json::parse(ok.body).as_object();
  EXPECT_EQ(o.at("user").as_string(), user_);
  EXPECT_EQ(o.at("sub").as_string(), "/x");
  EXPECT_EQ(o.at("body").at("type").as_string(), "devis");

  auto failed = service.handle(request("/fails", bearer(user_, keys_.jwt_secret)), "/fails");
  EXPECT_EQ(failed.status, 500);
  EXPECT_EQ(failed.body.find("secret"), std::string::npos);
  // The reply names the failing function instead of the cause.
  EXPECT_NE(error_of(failed).find("fails"), std::string::npos);

  // Both a duplicate name and a name with uppercase letters and a space are refused at
  // registration.
  EXPECT_THROW(service.add("echo", [](const Call&) { return http::Response::empty(204); }), std::invalid_argument);
  EXPECT_THROW(service.add("Bad Name", [](const Call&) { return http::Response::empty(204); }), std::invalid_argument);
}

}  // namespace
}  // namespace tolvane::server::functions
