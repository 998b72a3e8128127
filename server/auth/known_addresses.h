// Addresses that signed in to an account before, remembered in memory for a
// while: they keep their own allowance of attempts when strangers have used
// up the account's, so that guessing from elsewhere cannot lock the owner
// out. Bounded; forgotten at restart, which only makes the limits stricter.
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

#include "auth/rate_limiter.h"

namespace tolvane::server::auth {

// Thread-safe.
class KnownAddresses {
 public:
  KnownAddresses(std::chrono::seconds memory, std::size_t max_entries);

  // `address` proved it holds the account of `email` (right password, or a
  // link opened from its mailbox). An empty address is not remembered.
  void remember(const std::string& email, const std::string& address, Clock::time_point now = Clock::now());
  bool contains(const std::string& email, const std::string& address, Clock::time_point now = Clock::now()) const;
  std::size_t size() const;

 private:
  void make_room(Clock::time_point now);

  std::chrono::seconds memory_;
  std::size_t max_entries_;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, Clock::time_point> last_seen_;
};

}  // namespace tolvane::server::auth
