/*
 * Tests reauthentication codes and the recovery window against a temporary store seeded with one
 * user and one session. The fixture helpers wrap each call in a store transaction. give_code
 * stores the keyed digest of a code issued at t0_. check runs in a write transaction, since a
 * check can spend or void a code. recovering only reads the window state. Every time is passed as
 * milliseconds after t0_, so expiry is tested without waiting.
 */
#include "auth/reauthentication.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <set>
#include <string>

#include "common/clock.h"
#include "testing/temp_store.h"

namespace tolvane::server::auth {
namespace {

namespace json = boost::json;

// Key given to reauth_digest; the first test shows that another key gives another digest for the
// same code and user.
const std::string kSecret = "secret-de-test";
const std::string kUser = "0b9f1c3e-4a5d-4e6f-8a7b-1c2d3e4f5a6b";
const std::string kSession = "1c2d3e4f-5a6b-4c7d-8e9f-0a1b2c3d4e5f";

class ReauthenticationTest : public ::testing::Test {
 protected:
  // Inserts the rows that the helpers name through kUser and kSession, both stamped at t0_.
  void SetUp() override {
    const std::string now = iso_from_millis(t0_);
    db_.store().write([&](store::Transaction& tx) {
      store::Insert u;
      u.table = "auth_users";
      u.rows = {{{"id", kUser}, {"email", "moi@exemple.fr"}, {"created_at", now}, {"updated_at", now}}};
      tx.insert(u);
      store::Insert s;
      s.table = "auth_sessions";
      s.rows = {{{"id", kSession}, {"user_id", kUser}, {"created_at", now}, {"updated_at", now}}};
      tx.insert(s);
    });
  }
  void give_code(const std::string& code) {
    db_.store().write([&](store::Transaction& tx) {
      // Only the keyed digest of the code is stored, with t0_ as its issue time, so the offsets
      // given to check are measured from issue.
      store_reauth_code(tx, kUser, reauth_digest(kSecret, kUser, code), iso_from_millis(t0_));
    });
  }
  CodeCheck check(const std::string& code, std::int64_t at_ms) {
    CodeCheck c = CodeCheck::wrong;
    db_.store().write([&](store::Transaction& tx) { c = check_reauth_code(tx, kSecret, kUser, code, at_ms); });
    return c;
  }
  bool recovering(std::int64_t at_ms) {
    bool r = false;
    db_.store().read([&](store::Transaction& tx) { r = in_recovery_window(tx, kSession, at_ms); });
    return r;
  }

  // One base time per test; for example 9 * 60 * 1000 is nine minutes after it.
  std::int64_t t0_ = now_millis();
  testing::TempStore db_;
};

TEST_F(ReauthenticationTest, CodesAreSixDigitsAndKeptOnlyAsAKeyedDigest) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    std::string c = new_reauth_code();
    ASSERT_EQ(c.size(), 6u);
    EXPECT_EQ(c.find_first_not_of("0123456789"), std::string::npos) << c;
    seen.insert(c);
  }
  // Fifty draws from a million possible codes should almost never repeat; allowing a few
  // duplicates keeps the test stable while still catching a constant or weak generator.
  EXPECT_GT(seen.size(), 45u);
  // The digest depends on both the secret and the id it is bound to, so a digest made for one user
  // does not match another's.
  EXPECT_NE(reauth_digest(kSecret, kUser, "123456"), reauth_digest("autre", kUser, "123456"));
  EXPECT_NE(reauth_digest(kSecret, kUser, "123456"), reauth_digest(kSecret, kSession, "123456"));
}

TEST_F(ReauthenticationTest, ARightCodeWorksOnceWithinTenMinutes) {
  give_code("042042");
  EXPECT_EQ(check("042042", t0_ + 9 * 60 * 1000), CodeCheck::ok);
  // A successful check spends the code: the same code at the same moment now reads as expired, not
  // wrong.
  EXPECT_EQ(check("042042", t0_ + 9 * 60 * 1000), CodeCheck::expired);  // spent
  give_code("042042");
  // A fresh code issued at t0_ is refused at eleven minutes, while nine minutes passed above.
  EXPECT_EQ(check("042042", t0_ + 11 * 60 * 1000), CodeCheck::expired);
}

TEST_F(ReauthenticationTest, FiveWrongTriesVoidTheCode) {
  struct Case {
    int wrong_tries;
    CodeCheck then;
  };
  // Four wrong tries still leave the code usable; the fifth voids it, so even the right code then
  // reads as expired. Each case issues a new code, and the five expected wrong answers show that
  // tries do not carry over from the previous code.
  for (const Case& c : {Case{0, CodeCheck::ok}, Case{4, CodeCheck::ok}, Case{5, CodeCheck::expired}}) {
    give_code("777001");
    for (int i = 0; i < c.wrong_tries; ++i) EXPECT_EQ(check("777002", t0_), CodeCheck::wrong);
    EXPECT_EQ(check("777001", t0_), c.then) << c.wrong_tries << " wrong tries";
  }
  // Without a code nothing passes, whatever is typed.
  EXPECT_EQ(check("", t0_), CodeCheck::expired);
}

// Opened at t0_, the window holds at fourteen minutes and is gone at sixteen; closing it ends it
// at once, even one minute in.
TEST_F(ReauthenticationTest, ARecoverySessionMaySetAPasswordForFifteenMinutesOnce) {
  EXPECT_FALSE(recovering(t0_));
  db_.store().write([&](store::Transaction& tx) { open_recovery_window(tx, kSession, t0_); });
  EXPECT_TRUE(recovering(t0_ + 14 * 60 * 1000));
  EXPECT_FALSE(recovering(t0_ + 16 * 60 * 1000));
  db_.store().write([&](store::Transaction& tx) { close_recovery_window(tx, kSession); });
  EXPECT_FALSE(recovering(t0_ + 60 * 1000));
}

}  // namespace
}  // namespace tolvane::server::auth
