/*
 * Exercises the flow store against a temporary database. A state is kept only as its digest and
 * serves once, expired states are reported and swept, and a PKCE code is spent by its first
 * redemption whatever the outcome. Each helper runs its call in a transaction of its own, so every
 * delete commits before the next call. Times are passed as millisecond offsets from a single now,
 * so rows can be placed before or after their expiry without waiting.
 */
#include "auth/oidc_flows.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <string>

#include "auth/tokens.h"
#include "common/clock.h"
#include "common/ids.h"
#include "testing/temp_store.h"

namespace tolvane::server::auth {
namespace {

namespace json = boost::json;

class OidcFlowsTest : public ::testing::Test {
 protected:
  // An empty challenge gives the implicit-flow shape with no method; otherwise the method is
  // "s256".
  Flow sample(const std::string& challenge = "") {
    Flow f;
    f.provider = "google";
    f.redirect_to = "https://app.exemple.fr/devis";
    f.code_verifier = new_opaque_token();
    f.nonce = new_opaque_token();
    f.client_challenge = challenge;
    f.client_challenge_method = challenge.empty() ? "" : "s256";
    return f;
  }
  store::Rows rows(const std::string& table) {
    store::Rows out;
    db_.store().read([&](store::Transaction& tx) {
      store::Select q;
      q.table = table;
      out = tx.select(q);
    });
    return out;
  }
  // A minimal account row; its email is built from the id, so each call is unique.
  std::string add_user() {
    std::string id = new_uuid();
    db_.store().write([&](store::Transaction& tx) {
      store::Insert q;
      q.table = "auth_users";
      q.rows = {store::Row{{"id", id}, {"email", id + "@exemple.fr"}, {"created_at", now_iso()},
                           {"updated_at", now_iso()}}};
      tx.insert(q);
    });
    return id;
  }
  std::string issue(const std::string& user, const Flow& flow, std::int64_t at) {
    std::string code;
    db_.store().write([&](store::Transaction& tx) { code = issue_flow_code(tx, user, flow, at); });
    return code;
  }
  RedeemedCode redeem(const std::string& code, const std::string& verifier, std::int64_t at) {
    RedeemedCode r;
    db_.store().write([&](store::Transaction& tx) { r = redeem_flow_code(tx, code, verifier, at); });
    return r;
  }

  testing::TempStore db_;
};

TEST_F(OidcFlowsTest, AStateIsStoredHashedAndServesOnce) {
  const std::int64_t now = now_millis();
  Flow flow = sample();
  const std::string state = begin_flow(db_.store(), flow, now);
  auto stored = rows("auth_flow_states");
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].at("state_hash").as_string(), sha256_hex(state));
  // Checks every column, so the raw state is stored nowhere in the row.
  for (const auto& [k, v] : stored[0]) EXPECT_FALSE(v.is_string() && v.get_string() == state) << k;

  // A changed state hashes to another digest, finds no row, and leaves the real row in place.
  EXPECT_EQ(consume_flow(db_.store(), state + "x", now).status, FlowLookup::unknown) << "tampered";
  // Refused by take's length check before any query.
  EXPECT_EQ(consume_flow(db_.store(), "", now).status, FlowLookup::unknown);
  ConsumedFlow first = consume_flow(db_.store(), state, now + 1000);
  ASSERT_EQ(first.status, FlowLookup::found);
  EXPECT_EQ(first.flow.provider, "google");
  EXPECT_EQ(first.flow.redirect_to, flow.redirect_to);
  EXPECT_EQ(first.flow.code_verifier, flow.code_verifier);
  EXPECT_EQ(first.flow.nonce, flow.nonce);
  // The first consume deleted the row, so reuse reports unknown, not expired.
  EXPECT_EQ(consume_flow(db_.store(), state, now + 2000).status, FlowLookup::unknown) << "reused";
  EXPECT_TRUE(rows("auth_flow_states").empty());
}

TEST_F(OidcFlowsTest, AnExpiredStateIsRefusedAndSweptAway) {
  const std::int64_t now = now_millis();
  // Its expires_at falls 1 s before now.
  const std::string old_state = begin_flow(db_.store(), sample(), now - kFlowLifeMillis - 1000);
  // Expires one minute after now, so it is still found.
  const std::string last_minute = begin_flow(db_.store(), sample(), now - kFlowLifeMillis + 60'000);
  // consume_flow does not sweep, and the second begin swept only up to its own earlier start time,
  // so the stale row is still there to be reported as expired.
  EXPECT_EQ(consume_flow(db_.store(), old_state, now).status, FlowLookup::expired);
  EXPECT_EQ(consume_flow(db_.store(), last_minute, now).status, FlowLookup::found);

  begin_flow(db_.store(), sample(), now - kFlowLifeMillis - 1000);
  begin_flow(db_.store(), sample(), now);  // sweeps the one before
  // The two earlier flows were consumed and the stale one was swept, leaving only the fresh flow.
  EXPECT_EQ(rows("auth_flow_states").size(), 1u);
}

TEST_F(OidcFlowsTest, ACodeNeedsItsVerifierAndIsSpentByAnyTry) {
  const std::string user = add_user();
  // The suffix stays within the PKCE alphabet and makes the verifier longer than the 43-character
  // minimum.
  const std::string verifier = new_opaque_token() + "-pkce";
  const Flow flow = sample(s256_challenge(verifier));
  const std::int64_t now = now_millis();

  const std::string good = issue(user, flow, now);
  EXPECT_EQ(rows("auth_flow_codes").at(0).at("code_hash").as_string(), sha256_hex(good));
  RedeemedCode r = redeem(good, verifier, now + 1000);
  EXPECT_EQ(r.status, CodeRedemption::ok);
  EXPECT_EQ(r.user_id, user);
  EXPECT_EQ(r.provider, "google");
  EXPECT_EQ(redeem(good, verifier, now + 2000).status, CodeRedemption::unknown) << "used once only";

  const std::string guessed = issue(user, flow, now);
  // A random token as verifier yields another challenge, so the result is bad_verifier.
  EXPECT_EQ(redeem(guessed, new_opaque_token(), now).status, CodeRedemption::bad_verifier);
  EXPECT_EQ(redeem(guessed, verifier, now).status, CodeRedemption::unknown) << "a wrong try burns the code";

  // Its expires_at is 1 s before now, so redeeming reports expired.
  const std::string late = issue(user, flow, now - kFlowCodeLifeMillis - 1000);
  EXPECT_EQ(redeem(late, verifier, now).status, CodeRedemption::expired);

  Flow plain = flow;
  plain.client_challenge = verifier;
  plain.client_challenge_method = "plain";
  // With method plain, the stored challenge is the verifier itself.
  EXPECT_EQ(redeem(issue(user, plain, now), verifier, now).status, CodeRedemption::ok);
  // "short" fails is_pkce_value before any comparison.
  EXPECT_EQ(redeem(issue(user, plain, now), "short", now).status, CodeRedemption::bad_verifier);
}

TEST(Pkce, ChallengeAndValueShape) {
  // The example of RFC 7636, appendix B.
  EXPECT_EQ(s256_challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"), "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
  // Boundary lengths 43 and 128 pass, 42 and 129 fail, and a single '+' fails even at a valid
  // length.
  EXPECT_TRUE(is_pkce_value(std::string(43, 'a')));
  EXPECT_TRUE(is_pkce_value(std::string(128, '~')));
  EXPECT_FALSE(is_pkce_value(std::string(42, 'a')));
  EXPECT_FALSE(is_pkce_value(std::string(129, 'a')));
  EXPECT_FALSE(is_pkce_value(std::string(42, 'a') + "+"));
}

}  // namespace
}  // namespace tolvane::server::auth
