#include "store/write_gate.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

namespace tolvane::server::store {
namespace {

using namespace std::chrono_literals;

// Writers queued while the turn is held, one thread each, added one at a
// time so that their order of arrival is known; returns the order served.
std::vector<std::string> served_order(const std::vector<std::string>& arrivals) {
  WriteGate gate;
  auto held = gate.enter("holder", 1s);
  std::mutex m;
  std::vector<std::string> order;
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < arrivals.size(); ++i) {
    threads.emplace_back([&, name = arrivals[i]] {
      auto turn = gate.enter(name, 10s);
      EXPECT_TRUE(turn.has_value());
      std::lock_guard<std::mutex> lock(m);
      order.push_back(name);
    });
    while (gate.waiting() < i + 1) std::this_thread::yield();
  }
  held.reset();
  for (auto& t : threads) t.join();
  return order;
}

TEST(WriteGate, TurnsGoRoundTheWaitingAccounts) {
  struct Case {
    std::vector<std::string> arrivals, served;
  };
  const Case cases[] = {
      // One account's queue of large writes does not pass in front of another's single row.
      {{"bulk", "bulk", "bulk", "single"}, {"bulk", "single", "bulk", "bulk"}},
      {{"a", "a", "b", "b", "c"}, {"a", "b", "c", "a", "b"}},
      {{"only", "only", "only"}, {"only", "only", "only"}},
  };
  for (const auto& c : cases) EXPECT_EQ(served_order(c.arrivals), c.served);
}

TEST(WriteGate, AWriterWaitingPastItsWaitIsRefusedAndLeavesTheQueue) {
  WriteGate gate;
  auto held = gate.enter("a", 1s);
  ASSERT_TRUE(held);
  EXPECT_FALSE(gate.enter("b", 30ms));
  EXPECT_EQ(gate.waiting(), 0u);
  held.reset();
  EXPECT_TRUE(gate.enter("b", 0ms));
}

TEST(WriterScope, NamesTheAccountForTheThreadAndRestoresTheOneBefore) {
  EXPECT_EQ(WriterScope::current(), "");
  {
    WriterScope outer("user:a");
    {
      WriterScope inner("user:b");
      EXPECT_EQ(WriterScope::current(), "user:b");
    }
    EXPECT_EQ(WriterScope::current(), "user:a");
    std::string elsewhere = "unset";
    std::thread([&] { elsewhere = WriterScope::current(); }).join();
    EXPECT_EQ(elsewhere, "");
  }
  EXPECT_EQ(WriterScope::current(), "");
}

}  // namespace
}  // namespace tolvane::server::store
