#include "auth/hash_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace tolvane::server::auth {
namespace {

// One request after another never finds the pool full: the place of a job
// is free by the time its caller has the result.
TEST(AuthHashPoolTest, BackToBackJobsAreNeverRefused) {
  HashPool pool(1, 1);
  for (int i = 0; i < 2000; ++i) {
    auto r = pool.run<int>([i] { return i * 2; });
    ASSERT_TRUE(r) << "refused at job " << i;
    ASSERT_EQ(*r, i * 2);
  }
}

TEST(AuthHashPoolTest, RefusesBeyondItsCapacityAndPassesExceptionsOn) {
  HashPool pool(1, 1);
  std::atomic<bool> release{false};
  std::atomic<bool> started{false};
  std::thread a([&] {
    auto r = pool.run<int>([&] {
      started = true;
      while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return 1;
    });
    EXPECT_EQ(r.value_or(0), 1);
  });
  while (!started) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Its one place is taken: turned away at once, not queued.
  EXPECT_FALSE(pool.run<int>([] { return 2; }));
  release = true;
  a.join();
  EXPECT_THROW(pool.run<int>([]() -> int { throw std::runtime_error("échec"); }), std::runtime_error);
  EXPECT_EQ(pool.run<int>([] { return 7; }).value_or(0), 7);
}

}  // namespace
}  // namespace tolvane::server::auth
