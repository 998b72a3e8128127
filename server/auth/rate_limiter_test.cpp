#include "auth/rate_limiter.h"

#include <gtest/gtest.h>

#include <string>

namespace tolvane::server::auth {
namespace {

using std::chrono::seconds;

TEST(AuthRateLimiterTest, WindowBlocksAtTheLimitUntilItCloses) {
  AttemptWindow w(3, seconds(60), 100);
  const Clock::time_point t0{};
  w.record("k", t0);
  w.record("k", t0 + seconds(10));
  EXPECT_FALSE(w.blocked_for("k", t0 + seconds(20)));
  w.record("k", t0 + seconds(20));
  auto wait = w.blocked_for("k", t0 + seconds(30));
  ASSERT_TRUE(wait);
  EXPECT_EQ(wait->count(), 30);  // the window opened at t0
  EXPECT_FALSE(w.blocked_for("other", t0 + seconds(30)));
  EXPECT_FALSE(w.blocked_for("k", t0 + seconds(60)));
  // A new window starts from one attempt.
  w.record("k", t0 + seconds(61));
  w.record("k", t0 + seconds(62));
  EXPECT_FALSE(w.blocked_for("k", t0 + seconds(63)));
  w.forgive("k");
  w.record("k", t0 + seconds(64));
  EXPECT_FALSE(w.blocked_for("k", t0 + seconds(65)));
  w.record("k", t0 + seconds(66));
  EXPECT_TRUE(w.blocked_for("k", t0 + seconds(67)));
  w.clear("k");
  EXPECT_FALSE(w.blocked_for("k", t0 + seconds(67)));
}

TEST(AuthRateLimiterTest, StaysBoundedDroppingExpiredThenOldestKeys) {
  AttemptWindow w(1, seconds(100), 10);
  const Clock::time_point t0{};
  for (int i = 0; i < 25; ++i) w.record("key" + std::to_string(i), t0 + seconds(i));
  EXPECT_LE(w.size(), 10u);
  EXPECT_TRUE(w.blocked_for("key24", t0 + seconds(25)));   // newest kept
  EXPECT_FALSE(w.blocked_for("key0", t0 + seconds(25)));   // oldest dropped
  // Once their windows are over, old keys make room before live ones go.
  w.record("late", t0 + seconds(500));
  EXPECT_EQ(w.size(), 1u);
}

TEST(AuthRateLimiterTest, SignInCountsPerEmailAndPerAddress) {
  SignInLimiter limiter({.per_email = 2, .per_address = 3, .window = seconds(900), .max_keys = 100});
  const Clock::time_point t0{};
  EXPECT_FALSE(limiter.begin("a@x.fr", "10.0.0.1", t0));
  EXPECT_FALSE(limiter.begin("a@x.fr", "10.0.0.1", t0));
  auto wait = limiter.begin("a@x.fr", "10.0.0.2", t0 + seconds(100));
  ASSERT_TRUE(wait) << "the e-mail is locked from any address";
  EXPECT_EQ(wait->count(), 800);
  EXPECT_FALSE(limiter.begin("b@x.fr", "10.0.0.1", t0));
  EXPECT_TRUE(limiter.begin("c@x.fr", "10.0.0.1", t0)) << "the address used its three attempts";
  EXPECT_FALSE(limiter.begin("c@x.fr", "10.0.0.3", t0));
  // Success clears the e-mail and hands the address its attempt back.
  limiter.succeeded("a@x.fr", "10.0.0.1");
  EXPECT_FALSE(limiter.begin("a@x.fr", "10.0.0.1", t0));
  // No address known: only the e-mail counts.
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(limiter.begin("d" + std::to_string(i) + "@x.fr", "", t0)) << i;
}

}  // namespace
}  // namespace tolvane::server::auth
