/*
 * Tests FairQueue with Bench, which keeps started tasks instead of running them. Each test decides
 * when every task finishes and then checks which tasks started, which are still waiting, and the
 * order in which they ran.
 */
#include "http/fair_queue.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace tolvane::server::http {
namespace {

// Workers played by hand: tasks started are kept, and finished one by one.
struct Bench {
  std::deque<FairQueue::Task> started;
  std::vector<std::string> ran;
  FairQueue queue;
  Bench(std::size_t workers, std::size_t per_account, std::size_t max_waiting = 100)
      : queue(workers, per_account, max_waiting, [this](FairQueue::Task t) { started.push_back(std::move(t)); }) {}
  void submit(const std::string& account, const std::string& name) {
    ASSERT_TRUE(queue.submit(account, [this, name] { ran.push_back(name); }));
  }
  // Finishes the oldest started task.
  void finish_one() {
    auto t = std::move(started.front());
    started.pop_front();
    // Running the wrapper runs the task and then finished, which may append newly started tasks to
    // started.
    t();
  }
};

TEST(FairQueue, AnAccountHoldsAtMostItsShareOfWorkersAndAnotherAccountFindsOneFree) {
  Bench b(4, 3);
  for (int i = 1; i <= 5; ++i) b.submit("bulk", "bulk" + std::to_string(i));
  // With 4 workers and 3 per account, 3 bulk tasks start and 2 wait. "single" then takes the
  // fourth worker.
  EXPECT_EQ(b.started.size(), 3u);
  EXPECT_EQ(b.queue.waiting(), 2u);
  b.submit("single", "single");
  EXPECT_EQ(b.started.size(), 4u);
  EXPECT_EQ(b.queue.waiting(), 2u);
}

TEST(FairQueue, FreedWorkersGoRoundTheWaitingAccounts) {
  Bench b(1, 1);
  for (const auto& [account, name] : std::vector<std::pair<std::string, std::string>>{
           {"a", "a1"}, {"a", "a2"}, {"a", "a3"}, {"b", "b1"}, {"b", "b2"}, {"c", "c1"}})
    b.submit(account, name);
  while (!b.started.empty()) b.finish_one();
  // With one worker, a1 starts at once. Each finish hands the worker to the head of the ring,
  // which is a, then b, c, a, b, giving a2, b1, c1, a3, b2.
  EXPECT_EQ(b.ran, (std::vector<std::string>{"a1", "a2", "b1", "c1", "a3", "b2"}));
  EXPECT_EQ(b.queue.waiting(), 0u);
}

TEST(FairQueue, AnAccountWithItsQueueFullIsRefusedWithoutHarmingOthers) {
  Bench b(1, 1, 2);
  b.submit("a", "a1");  // runs
  b.submit("a", "a2");
  b.submit("a", "a3");
  // a has a2 and a3 waiting, its limit of 2, so a fourth submit is refused, while b1 is still
  // accepted afterwards.
  EXPECT_FALSE(b.queue.submit("a", [] {}));
  b.submit("b", "b1");
  while (!b.started.empty()) b.finish_one();
  EXPECT_EQ(b.ran, (std::vector<std::string>{"a1", "a2", "b1", "a3"}));
}

TEST(FairQueue, ATaskThatThrowsStillGivesItsWorkerBack) {
  Bench b(1, 1);
  ASSERT_TRUE(b.queue.submit("a", [] { throw std::runtime_error("boom"); }));
  b.submit("a", "after");
  b.finish_one();
  // The throwing task still called finished, which started "after".
  ASSERT_EQ(b.started.size(), 1u);
  b.finish_one();
  EXPECT_EQ(b.ran, (std::vector<std::string>{"after"}));
}

}  // namespace
}  // namespace tolvane::server::http
