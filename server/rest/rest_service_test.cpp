/*
 * Drives the table and function API through testing::RestClient, each call made as a given account
 * id, and checks that rows, writes, references and counters stay with the account that owns them.
 * The fixture gives every test two fresh account ids and helpers to insert a client and parse a
 * JSON body. Failures are checked mostly by the PostgREST or SQLSTATE code in the body, with
 * messages compared only where equal answers must hide whether another account's row exists.
 */
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include "testing/rest_client.h"

namespace tolvane::server::rest {
namespace {

namespace json = boost::json;

class RestServiceTest : public ::testing::Test {
 protected:
  // An empty user stands for a call with no signed-in account; CountersAreTheCallersOwn expects
  // 401 for it.
  http::Response call(const std::string& user, const std::string& method, const std::string& target,
                      const std::string& body = "", std::map<std::string, std::string> headers = {}) {
    return api_.call(user, method, target, body, std::move(headers));
  }
  // json::parse throws on a body that is not JSON, which fails the test rather than returning a
  // value.
  static json::value body(const http::Response& r) { return json::parse(r.body); }

  // The object accept header makes the 201 body a single object instead of an array, so its id can
  // be read directly.
  std::string add_client(const std::string& user, const std::string& nom) {
    auto r = call(user, "POST", "/clients", json::serialize(json::object{{"nom", nom}}),
                  {{"accept", "application/vnd.pgrst.object+json"}});
    EXPECT_EQ(r.status, 201) << r.body;
    return std::string(body(r).at("id").as_string());
  }

  testing::RestClient api_;
  // New ids per fixture, so rows left by other tests under other ids never show up in these
  // accounts' reads.
  std::string alice_ = new_uuid(), bob_ = new_uuid();
};

TEST_F(RestServiceTest, InsertTakesTheCallerAsOwnerAndReadsStayWithIt) {
  // The insert body sends only nom; the owner check on the listing shows user_id was filled from
  // the caller.
  std::string id = add_client(alice_, "Durand");
  add_client(bob_, "Martin");
  auto r = call(alice_, "GET", "/clients?select=*&order=nom.asc");
  ASSERT_EQ(r.status, 200);
  auto rows = body(r).as_array();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].at("user_id").as_string(), alice_);
  EXPECT_EQ(rows[0].at("id").as_string(), id);

  // Bob asking for Alice's row by id sees what he would see for a random id.
  auto mine = call(bob_, "GET", "/clients?id=eq." + id, "", {{"accept", "application/vnd.pgrst.object+json"}});
  auto none = call(bob_, "GET", "/clients?id=eq." + new_uuid(), "", {{"accept", "application/vnd.pgrst.object+json"}});
  // 406 with PGRST116 is the single-object answer for zero matching rows, and the identical bodies
  // show Bob cannot tell Alice's id from one that does not exist.
  EXPECT_EQ(mine.status, 406);
  EXPECT_EQ(mine.body, none.body);
  EXPECT_EQ(body(mine).at("code").as_string(), "PGRST116");
}

// Update and delete on her id match no row and answer 200 with an empty array; naming her as
// owner, upserting over her id, or handing rows to her answers 403.
TEST_F(RestServiceTest, WritesNeverReachAnotherAccount) {
  std::string id = add_client(alice_, "Durand");
  struct Case {
    const char* what;
    std::string method, target, body;
    std::map<std::string, std::string> headers;
    int status;
  } cases[] = {
      {"update", "PATCH", "/clients?id=eq." + id, R"({"nom":"Pirate"})", {}, 200},
      {"delete", "DELETE", "/clients?id=eq." + id, "", {}, 200},
      {"insert for another owner", "POST", "/clients", R"({"nom":"X","user_id":")" + alice_ + "\"}", {}, 403},
      {"upsert over her id", "POST", "/clients?on_conflict=id", R"({"id":")" + id + R"(","nom":"Pirate"})",
       {{"prefer", "return=representation,resolution=merge-duplicates"}}, 403},
      {"hand a row over", "PATCH", "/clients", R"({"user_id":")" + alice_ + "\"}", {}, 403},
      {"profile of another", "POST", "/profils", R"({"id":")" + alice_ + R"(","nom":"X"})", {}, 403},
  };
  for (auto& c : cases) {
    auto r = call(bob_, c.method, c.target, c.body, c.headers);
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body;
    // A 200 here must have touched nothing, so the returned array has to be empty.
    if (c.status == 200) EXPECT_EQ(body(r).as_array().size(), 0u) << c.what;
  }
  // Her row survived both the update and the delete, with its name unchanged.
  auto r = call(alice_, "GET", "/clients?id=eq." + id);
  ASSERT_EQ(body(r).as_array().size(), 1u);
  EXPECT_EQ(body(r).as_array()[0].at("nom").as_string(), "Durand");
}

TEST_F(RestServiceTest, ReferencesMustNameOwnRowsAndProtectThem) {
  std::string alices = add_client(alice_, "Durand");
  std::string bobs = add_client(bob_, "Martin");
  auto stolen = call(bob_, "POST", "/devis", R"({"numero":"D1","client_id":")" + alices + "\"}");
  auto missing = call(bob_, "POST", "/devis", R"({"numero":"D1","client_id":")" + new_uuid() + "\"}");
  EXPECT_EQ(stolen.status, 409);
  EXPECT_EQ(body(stolen).at("code").as_string(), "23503");
  // Referencing another account's client fails with the same message as referencing a missing one,
  // so the reference does not reveal that the row exists.
  EXPECT_EQ(body(stolen).at("message"), body(missing).at("message"));

  auto ok = call(bob_, "POST", "/devis", R"({"numero":"D1","client_id":")" + bobs + "\"}");
  EXPECT_EQ(ok.status, 201) << ok.body;
  // Once a devis points at Bob's client, deleting that client is refused with the same foreign-key
  // code.
  auto del = call(bob_, "DELETE", "/clients?id=eq." + bobs);
  EXPECT_EQ(del.status, 409);
  EXPECT_EQ(body(del).at("code").as_string(), "23503");
}

TEST_F(RestServiceTest, DuplicateNumberAndUnknownNames) {
  // Issued by default: under a value the counter handed out.
  EXPECT_EQ(call(alice_, "POST", "/rpc/next_numero", R"({"p_cle":"factures:2026"})").body, "1");
  EXPECT_EQ(call(alice_, "POST", "/factures", R"({"numero":"F261"})").status, 201);
  // The second insert of F261 for the same account clashes, and the message names the numero
  // column.
  auto dup = call(alice_, "POST", "/factures", R"({"numero":"F261"})");
  EXPECT_EQ(dup.status, 409);
  EXPECT_EQ(body(dup).at("code").as_string(), "23505");
  EXPECT_NE(body(dup).at("message").as_string().find("numero"), std::string::npos);

  // Unknown and hidden tables share PGRST205, unknown columns in select or filter give 42703, an
  // unknown body column PGRST204, broken JSON PGRST102, a refused table 42501, an unknown function
  // PGRST202.
  struct Case {
    std::string method, target, body, code;
  } cases[] = {
      {"GET", "/nothing", "", "PGRST205"},
      {"GET", "/auth_users", "", "PGRST205"},
      {"GET", "/clients?select=secret", "", "42703"},
      {"GET", "/clients?secret=eq.1", "", "42703"},
      {"POST", "/clients", R"({"nom":"A","secret":1})", "PGRST204"},
      {"POST", "/clients", R"({"nom":)", "PGRST102"},
      {"POST", "/resend_log", R"({"statut":"sent"})", "42501"},
      {"POST", "/rpc/unknown_fn", "{}", "PGRST202"},
  };
  for (auto& c : cases) {
    auto r = call(alice_, c.method, c.target, c.body);
    EXPECT_EQ(body(r).at("code").as_string(), c.code) << c.target << " " << r.body;
  }
}

TEST_F(RestServiceTest, CountersAreTheCallersOwn) {
  // Each call bumps Alice's counter by one; Bob naming her p_user_id is refused, and the same key
  // under his own id starts again at 1, so counters are kept per account.
  std::string args = R"({"p_user_id":")" + alice_ + R"(","p_cle":"factures:2026","p_prefix":"F"})";
  EXPECT_EQ(call(alice_, "POST", "/rpc/next_numero", args).body, "1");
  EXPECT_EQ(call(alice_, "POST", "/rpc/next_numero", args).body, "2");
  EXPECT_EQ(call(bob_, "POST", "/rpc/next_numero", args).status, 403);
  std::string bob_args = R"({"p_user_id":")" + bob_ + R"(","p_cle":"factures:2026"})";
  EXPECT_EQ(call(bob_, "POST", "/rpc/next_numero", bob_args).body, "1");
  // is_admin with an empty body still answers, as false for an ordinary account.
  EXPECT_EQ(call(alice_, "POST", "/rpc/is_admin", "").body, "false");
  EXPECT_EQ(call("", "POST", "/rpc/next_numero", args).status, 401);
}

}  // namespace
}  // namespace tolvane::server::rest
