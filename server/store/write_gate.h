// Writers take turns, one at a time, and the turns go round the accounts
// that are waiting: an account with many large writes queued waits behind
// its own, never in front of another account's single row.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace tolvane::server::store {

// The account on whose behalf the current thread writes, for the duration
// of one request (empty outside any: such writes share one queue).
class WriterScope {
 public:
  explicit WriterScope(std::string account);
  ~WriterScope();
  WriterScope(const WriterScope&) = delete;
  WriterScope& operator=(const WriterScope&) = delete;
  static const std::string& current();

 private:
  std::string previous_;
};

class WriteGate {
 public:
  class Turn {
   public:
    Turn(Turn&& other) noexcept : gate_(other.gate_) { other.gate_ = nullptr; }
    Turn& operator=(Turn&& other) noexcept;
    ~Turn();

   private:
    friend class WriteGate;
    explicit Turn(WriteGate* gate) : gate_(gate) {}
    WriteGate* gate_;
  };

  // Waits for the turn of `account`; nullopt after `wait` without it.
  std::optional<Turn> enter(const std::string& account, std::chrono::milliseconds wait);
  // Writers waiting now.
  std::size_t waiting();

 private:
  struct Waiter {
    bool granted = false;
  };
  void release();
  void grant_next();  // with mutex_ held

  std::mutex mutex_;
  std::condition_variable changed_;
  bool busy_ = false;
  // Waiters per account, oldest first; `ring_` lists each account with
  // waiters once, in the order its turn comes.
  std::unordered_map<std::string, std::deque<Waiter*>> waiting_;
  std::list<std::string> ring_;
};

}  // namespace tolvane::server::store
