// Counting failed sign-ins in memory, per e-mail and per client address, so
// that password guessing is slowed down without touching the database.
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace tolvane::server::auth {

using Clock = std::chrono::steady_clock;

// Attempts per key in a fixed window opened by the first attempt. Bounded:
// when full, expired entries go first, then the oldest windows. Not
// synchronised; SignInLimiter holds the lock.
class AttemptWindow {
 public:
  AttemptWindow(int max_attempts, std::chrono::seconds window, std::size_t max_keys);

  // Time left before `key` may try again, or nothing when it may try now.
  std::optional<std::chrono::seconds> blocked_for(const std::string& key, Clock::time_point now) const;
  void record(const std::string& key, Clock::time_point now);
  // Takes one attempt back (a sign-in counted up front that succeeded).
  void forgive(const std::string& key);
  void clear(const std::string& key);
  std::size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    int attempts = 0;
    Clock::time_point opened;
  };
  void make_room(Clock::time_point now);

  int max_attempts_;
  std::chrono::seconds window_;
  std::size_t max_keys_;
  std::unordered_map<std::string, Entry> entries_;
};

struct SignInLimits {
  int per_email = 5;
  int per_address = 30;
  std::chrono::seconds window{15 * 60};
  std::size_t max_keys = 20000;
};

// Thread-safe. An attempt is counted when it starts, so that many parallel
// guesses cannot all slip in before the first failure is recorded.
class SignInLimiter {
 public:
  explicit SignInLimiter(SignInLimits limits = {});

  // Refused: the time left. Allowed: the attempt is now counted as a failure
  // until succeeded() says otherwise. An empty address is not counted.
  std::optional<std::chrono::seconds> begin(const std::string& email, const std::string& address,
                                            Clock::time_point now = Clock::now());
  // Clears the e-mail's count and gives the address its attempt back.
  void succeeded(const std::string& email, const std::string& address);

 private:
  std::mutex mutex_;
  AttemptWindow by_email_;
  AttemptWindow by_address_;
};

}  // namespace tolvane::server::auth
