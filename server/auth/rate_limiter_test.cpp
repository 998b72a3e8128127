#include "auth/rate_limiter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "auth/known_addresses.h"

namespace tolvane::server::auth {
namespace {

using std::chrono::seconds;

TEST(AuthRateLimiterTest, WindowSlidesAttemptByAttempt) {
  AttemptWindow w(3, seconds(60), 100);
  const Clock::time_point t0{};
  w.record("k", t0);
  w.record("k", t0 + seconds(10));
  EXPECT_FALSE(w.blocked_for("k", t0 + seconds(20)));
  w.record("k", t0 + seconds(20));
  auto wait = w.blocked_for("k", t0 + seconds(30));
  ASSERT_TRUE(wait);
  EXPECT_EQ(wait->count(), 30);  // until the attempt at t0 leaves the window
  EXPECT_FALSE(w.blocked_for("other", t0 + seconds(30)));
  // One slot frees at t0 + 60, and the attempt taking it fills the window again
  // until t0 + 70: no burst at the turn of a window.
  EXPECT_FALSE(w.blocked_for("k", t0 + seconds(60)));
  w.record("k", t0 + seconds(60));
  wait = w.blocked_for("k", t0 + seconds(61));
  ASSERT_TRUE(wait);
  EXPECT_EQ(wait->count(), 9);
  // Forgiving takes back exactly the attempt made at that time.
  w.forgive("k", t0 + seconds(60));
  EXPECT_FALSE(w.blocked_for("k", t0 + seconds(61)));
  w.forgive("k", t0 + seconds(5));  // never recorded: nothing changes
  w.record("k", t0 + seconds(62));
  EXPECT_TRUE(w.blocked_for("k", t0 + seconds(63)));
  w.clear("k");
  EXPECT_FALSE(w.blocked_for("k", t0 + seconds(63)));
}

TEST(AuthRateLimiterTest, StaysBoundedDroppingExpiredThenStalestKeys) {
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

// The e-mail's ceiling holds whatever the number of addresses; an address
// that signed in before is stopped only by its own attempts.
TEST(AuthRateLimiterTest, StrangersShareTheCeilingTheOwnersAddressKeepsItsOwn) {
  SignInLimiter limiter({.per_email = 10, .per_address = 30, .window = seconds(900), .max_keys = 100, .per_pair = 5});
  const Clock::time_point t0{};
  int allowed = 0;
  for (int a = 0; a < 4; ++a)
    for (int i = 0; i < 12; ++i)
      if (!limiter.begin("cible@x.fr", "198.51.100." + std::to_string(a), false, t0 + seconds(a * 12 + i))) ++allowed;
  EXPECT_EQ(allowed, 10) << "two strangers' addresses use five each, then the ceiling stops all";

  const Clock::time_point later = t0 + seconds(100);
  EXPECT_TRUE(limiter.begin("cible@x.fr", "203.0.113.1", false, later)) << "a new address is a stranger";
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(limiter.begin("cible@x.fr", "203.0.113.1", true, later)) << i;
  auto wait = limiter.begin("cible@x.fr", "203.0.113.1", true, later);
  ASSERT_TRUE(wait) << "the known address has five of its own, not more";
  EXPECT_EQ(wait->count(), 900);
  // Its success starts its own count afresh, but gives strangers nothing.
  limiter.succeeded("cible@x.fr", "203.0.113.1", later);
  EXPECT_FALSE(limiter.begin("cible@x.fr", "203.0.113.1", true, later));
  EXPECT_TRUE(limiter.begin("cible@x.fr", "198.51.100.9", false, later));
  // Other e-mails from the strangers' addresses are not affected.
  EXPECT_FALSE(limiter.begin("autre@x.fr", "198.51.100.3", false, later));
  // The window slides: ten attempts (five strangers' at t0+12..16, five of the
  // known address) are live until t0+912, when the oldest of them leaves.
  EXPECT_TRUE(limiter.begin("cible@x.fr", "198.51.100.9", false, t0 + seconds(911)));
  EXPECT_FALSE(limiter.begin("cible@x.fr", "198.51.100.9", false, t0 + seconds(912)));
}

TEST(AuthRateLimiterTest, PerAddressCountOverAllEmailsAndEmptyAddress) {
  SignInLimiter limiter({.per_email = 10, .per_address = 3, .window = seconds(900), .max_keys = 100, .per_pair = 5});
  const Clock::time_point t0{};
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(limiter.begin("e" + std::to_string(i) + "@x.fr", "10.0.0.1", false, t0));
  EXPECT_TRUE(limiter.begin("z@x.fr", "10.0.0.1", false, t0)) << "the address used its three attempts";
  EXPECT_FALSE(limiter.begin("z@x.fr", "10.0.0.2", false, t0));
  // A success hands the address its attempt back.
  limiter.succeeded("e0@x.fr", "10.0.0.1", t0);
  EXPECT_FALSE(limiter.begin("z@x.fr", "10.0.0.1", false, t0));
  // No address known: no address window, and all such clients share a pair
  // (never larger than the address's own limit).
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(limiter.begin("d@x.fr", "", false, t0)) << i;
  EXPECT_TRUE(limiter.begin("d@x.fr", "", false, t0));
  EXPECT_FALSE(limiter.begin("e@x.fr", "", false, t0));
}

// Attempts the server never made (a busy hashing pool) are given back, and
// never clear what was counted before them.
TEST(AuthRateLimiterTest, AnAttemptNeverMadeCountsNeitherWay) {
  SignInLimiter limiter({.per_email = 10, .per_address = 30, .window = seconds(900), .max_keys = 100, .per_pair = 5});
  const Clock::time_point t0{};
  for (int i = 0; i < 4; ++i) ASSERT_FALSE(limiter.begin("c@x.fr", "10.0.0.1", false, t0 + seconds(i)));
  for (int round = 0; round < 20; ++round) {
    const Clock::time_point at = t0 + seconds(10 + round);
    ASSERT_FALSE(limiter.begin("c@x.fr", "10.0.0.1", false, at)) << round;
    limiter.not_tried("c@x.fr", "10.0.0.1", at);
  }
  EXPECT_FALSE(limiter.begin("c@x.fr", "10.0.0.1", false, t0 + seconds(40)));
  EXPECT_TRUE(limiter.begin("c@x.fr", "10.0.0.1", false, t0 + seconds(41))) << "four failures and one more: five";
}

// Parallel guesses: whatever the interleaving of busy refusals, no more
// than the ceiling are ever let through to a check.
TEST(AuthRateLimiterTest, ConcurrentGuessesNeverPassTheCeiling) {
  SignInLimiter limiter({.per_email = 10, .per_address = 1000, .window = seconds(900), .max_keys = 1000, .per_pair = 5});
  std::atomic<int> checked{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      const std::string address = "198.51.100." + std::to_string(t);
      for (int i = 0; i < 200; ++i) {
        const Clock::time_point at = Clock::now();
        if (limiter.begin("cible@x.fr", address, false, at)) continue;
        // Every other attempt finds the pool busy and is given back.
        if ((i + t) % 2 == 0) {
          limiter.not_tried("cible@x.fr", address, at);
        } else {
          ++checked;
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(checked.load(), 10);
}

TEST(AuthRateLimiterTest, IPv6ClientsCountPerSlash64) {
  const struct {
    const char* address;
    const char* key;
  } cases[] = {
      {"2001:db8:1:2:3:4:5:6", "2001:db8:1:2::/64"},
      {"2001:db8:1:2:ffff::1", "2001:db8:1:2::/64"},
      {"2001:db8:1:3::1", "2001:db8:1:3::/64"},
      {"::1", "::/64"},
      {"203.0.113.7", "203.0.113.7"},
      {"", ""},
      {"not:an:address", "not:an:address"},
  };
  for (const auto& c : cases) EXPECT_EQ(limit_key(c.address), c.key) << c.address;
}

TEST(AuthKnownAddressesTest, RemembersPerEmailForAWhileAndStaysBounded) {
  KnownAddresses known(seconds(1000), 10);
  const Clock::time_point t0{};
  known.remember("a@x.fr", "10.0.0.1", t0);
  known.remember("a@x.fr", "", t0);
  EXPECT_TRUE(known.contains("a@x.fr", "10.0.0.1", t0 + seconds(999)));
  EXPECT_FALSE(known.contains("a@x.fr", "10.0.0.1", t0 + seconds(1000)));
  EXPECT_FALSE(known.contains("b@x.fr", "10.0.0.1", t0));
  EXPECT_FALSE(known.contains("a@x.fr", "10.0.0.2", t0));
  EXPECT_FALSE(known.contains("a@x.fr", "", t0));
  for (int i = 0; i < 30; ++i) known.remember("n" + std::to_string(i) + "@x.fr", "10.0.0.9", t0 + seconds(i));
  EXPECT_LE(known.size(), 10u);
  EXPECT_TRUE(known.contains("n29@x.fr", "10.0.0.9", t0 + seconds(30)));
  EXPECT_FALSE(known.contains("n0@x.fr", "10.0.0.9", t0 + seconds(30)));
}

}  // namespace
}  // namespace tolvane::server::auth
