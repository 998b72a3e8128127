/*
 * Tests link tokens at two levels: derived_link_token on its own, for shape, repeatability and
 * sensitivity to each input, and renew_link against a temporary store holding one account row.
 * SetUp inserts that row. The renew helper reads the row and renews it inside one write
 * transaction, as renew_link requires. The set helper edits a column in its own transaction, so
 * the next renewal sees the change.
 */
#include "auth/link_tokens.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "auth/tokens.h"
#include "common/clock.h"
#include "common/ids.h"
#include "testing/temp_store.h"

namespace tolvane::server::auth {
namespace {

namespace json = boost::json;

TEST(AuthLinkTokensTest, OneTokenPerKeyKindAccountAndState) {
  const std::string token = derived_link_token("cle", LinkKind::signup, "id-1", "hash-1");
  // 32 MAC bytes are 256 bits; at 6 bits per character that rounds up to 43 base64url characters,
  // with no padding.
  EXPECT_EQ(token.size(), 43u);
  EXPECT_EQ(token.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
            std::string::npos);
  EXPECT_EQ(derived_link_token("cle", LinkKind::signup, "id-1", "hash-1"), token);
  // Any part changed, the token changes; parts cannot run into each other.
  std::set<std::string> others = {
      token,
      derived_link_token("cle2", LinkKind::signup, "id-1", "hash-1"),
      derived_link_token("cle", LinkKind::recovery, "id-1", "hash-1"),
      derived_link_token("cle", LinkKind::signup, "id-2", "hash-1"),
      derived_link_token("cle", LinkKind::signup, "id-1", "hash-2"),
      derived_link_token("cle", LinkKind::signup, "id-1h", "ash-1"),
  };
  // Six distinct values: the last entry feeds the same characters split differently ("id-1h" then
  // "ash-1"), and the length prefixes keep it apart.
  EXPECT_EQ(others.size(), 6u);
}

class AuthRenewLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_.store().write([&](store::Transaction& tx) {
      store::Insert q;
      q.table = "auth_users";
      q.rows = {store::Row{{"id", id_},
                           {"email", "a@exemple.fr"},
                           {"encrypted_password", "hash-initial"},
                           {"created_at", now_iso()},
                           {"updated_at", now_iso()}}};
      tx.insert(q);
    });
  }
  store::Row user() {
    store::Row row;
    db_.store().read([&](store::Transaction& tx) {
      store::Select q;
      q.table = "auth_users";
      // at(0) throws on an empty table; SetUp guarantees exactly one row.
      row = tx.select(q).at(0);
    });
    return row;
  }
  std::string renew(LinkKind kind, const std::string& when) {
    std::string token;
    db_.store().write([&](store::Transaction& tx) {
      store::Select q;
      q.table = "auth_users";
      // The row is read in the same transaction that renew_link writes to, which matches its
      // precondition.
      token = renew_link(tx, tx.select(q).at(0), kind, "cle", when);
    });
    return token;
  }
  void set(const char* column, json::value value) {
    db_.store().write([&](store::Transaction& tx) {
      store::Update q;
      q.table = "auth_users";
      q.values = {{column, value}};
      q.filters = {store::eq("id", json::value(id_))};
      tx.update(q);
    });
  }
  static std::string text(const store::Row& row, const char* key) {
    const json::value* v = row.if_contains(key);
    // Missing and non-string columns read as an empty string, so a comparison with a digest fails
    // instead of throwing.
    return v && v->is_string() ? std::string(v->get_string()) : std::string();
  }

  testing::TempStore db_;
  std::string id_ = new_uuid();
};

TEST_F(AuthRenewLinkTest, AskedAgainTheSameLinkIsRedatedUntilItsStateChanges) {
  const std::string first = renew(LinkKind::signup, "2026-01-01T10:00:00.000Z");
  EXPECT_EQ(text(user(), "confirmation_token"), sha256_hex(first));
  const std::string again = renew(LinkKind::signup, "2026-01-01T10:30:00.000Z");
  // Same state, same token: the second request writes the same digest again and only moves
  // confirmation_sent_at.
  EXPECT_EQ(again, first);
  EXPECT_EQ(text(user(), "confirmation_token"), sha256_hex(first));
  EXPECT_EQ(text(user(), "confirmation_sent_at"), "2026-01-01T10:30:00.000Z");

  // Recovery links: the same while nothing changed, a new one once the
  // account signed in or changed its password, never the sign-up one.
  const std::string reset = renew(LinkKind::recovery, "2026-01-01T11:00:00.000Z");
  // The kind is part of the MAC, and the recovery state adds address and last sign-in, so this
  // token differs from the sign-up one.
  EXPECT_NE(reset, first);
  EXPECT_EQ(renew(LinkKind::recovery, "2026-01-01T11:05:00.000Z"), reset);
  set("last_sign_in_at", json::value("2026-01-01T11:10:00.000Z"));
  const std::string after_sign_in = renew(LinkKind::recovery, "2026-01-01T11:15:00.000Z");
  // last_sign_in_at is part of the recovery state, so the token changes.
  EXPECT_NE(after_sign_in, reset);
  EXPECT_EQ(text(user(), "recovery_token"), sha256_hex(after_sign_in));
  set("encrypted_password", json::value("hash-nouveau"));
  EXPECT_NE(renew(LinkKind::recovery, "2026-01-01T11:20:00.000Z"), after_sign_in);
  // The password hash is the whole sign-up state, so the sign-up token changes too.
  EXPECT_NE(renew(LinkKind::signup, "2026-01-01T11:20:00.000Z"), first);
}

}  // namespace
}  // namespace tolvane::server::auth
