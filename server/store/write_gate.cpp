/*
 * Serialises writers one at a time. Each account has a FIFO of waiters, and a ring of accounts
 * gives each account one write before the next account's turn. A Turn from enter() releases the
 * gate when destroyed, which grants the next waiter. The thread-local account behind WriterScope
 * lives here too.
 */
#include "store/write_gate.h"

#include <algorithm>

namespace tolvane::server::store {

namespace {
thread_local std::string current_account;
}

// The outer account is saved so that nested scopes restore it when they end.
WriterScope::WriterScope(std::string account) : previous_(std::move(current_account)) {
  current_account = std::move(account);
}

WriterScope::~WriterScope() { current_account = std::move(previous_); }

const std::string& WriterScope::current() { return current_account; }

WriteGate::Turn& WriteGate::Turn::operator=(Turn&& other) noexcept {
  if (this != &other) {
    if (gate_) gate_->release();
    gate_ = other.gate_;
    other.gate_ = nullptr;
  }
  return *this;
}

WriteGate::Turn::~Turn() {
  if (gate_) gate_->release();
}

std::optional<WriteGate::Turn> WriteGate::enter(const std::string& account, std::chrono::milliseconds wait) {
  std::unique_lock<std::mutex> lock(mutex_);
  // The fast path is taken only when nobody waits, so a newcomer cannot pass queued writers.
  if (!busy_ && ring_.empty()) {
    busy_ = true;
    return Turn(this);
  }
  Waiter me;
  auto& queue = waiting_[account];
  // An account enters the ring only with its first waiter, so the ring lists it once.
  if (queue.empty()) ring_.push_back(account);
  queue.push_back(&me);
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (!me.granted) {
    // A grant that lands right at the deadline still wins, because granted is checked again after
    // the timeout.
    if (changed_.wait_until(lock, deadline) == std::cv_status::timeout && !me.granted) {
      auto found = waiting_.find(account);
      auto& q = found->second;
      // The Waiter lives on this stack frame, so it must leave the queue before the function
      // returns.
      q.erase(std::find(q.begin(), q.end(), &me));
      if (q.empty()) {
        ring_.remove(account);
        waiting_.erase(found);
      }
      return std::nullopt;
    }
  }
  return Turn(this);
}

std::size_t WriteGate::waiting() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::size_t n = 0;
  for (const auto& [account, queue] : waiting_) n += queue.size();
  return n;
}

void WriteGate::release() {
  std::lock_guard<std::mutex> lock(mutex_);
  busy_ = false;
  grant_next();
}

void WriteGate::grant_next() {
  if (busy_ || ring_.empty()) return;
  // The account at the head of the ring writes once, then goes to the back.
  std::string account = std::move(ring_.front());
  ring_.pop_front();
  auto found = waiting_.find(account);
  Waiter* next = found->second.front();
  found->second.pop_front();
  if (found->second.empty()) waiting_.erase(found);
  else ring_.push_back(std::move(account));
  next->granted = true;
  busy_ = true;
  // All waiters are woken because each one checks only its own granted flag.
  changed_.notify_all();
}

}  // namespace tolvane::server::store
