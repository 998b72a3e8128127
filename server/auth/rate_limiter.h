// Counting attempts in memory, per client address, per e-mail and per both
// together, so that password guessing and mail requests are slowed down
// without touching the database, and without letting a stranger lock the
// owner of an address out of their own account.
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tolvane::server::auth {

using Clock = std::chrono::steady_clock;

// Attempts per key within the last `window`, each kept with its time: a
// sliding window, so that a burst at the turn of a fixed window cannot
// double the bound. Bounded: when full, expired entries go first, then the
// keys whose newest attempt is oldest. Not synchronised; SignInLimiter
// holds the lock.
class AttemptWindow {
 public:
  AttemptWindow(int max_attempts, std::chrono::seconds window, std::size_t max_keys);

  // Time left before `key` may try again, or nothing when it may try now.
  std::optional<std::chrono::seconds> blocked_for(const std::string& key, Clock::time_point now) const;
  void record(const std::string& key, Clock::time_point at);
  // Takes back one attempt recorded at `at`, if it still counts.
  void forgive(const std::string& key, Clock::time_point at);
  void clear(const std::string& key);
  std::size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    std::vector<Clock::time_point> attempts;
    Clock::time_point newest;
  };
  void make_room(Clock::time_point now);

  int max_attempts_;
  std::chrono::seconds window_;
  std::size_t max_keys_;
  std::unordered_map<std::string, Entry> entries_;
};

struct SignInLimits {
  // Per e-mail, from addresses that never signed in to it: the ceiling that
  // holds whatever the number of addresses.
  int per_email = 10;
  // Per address, over all e-mails.
  int per_address = 30;
  std::chrono::seconds window{15 * 60};
  std::size_t max_keys = 20000;
  // Per address and e-mail together: what one stranger gets, and what an
  // address that signed in before keeps once the e-mail's ceiling is reached.
  int per_pair = 5;
};

// Thread-safe. An attempt is counted when it starts, so that many parallel
// attempts cannot all slip in before the first failure is recorded; it is
// then settled as a success, as never tried, or left counted as a failure.
class SignInLimiter {
 public:
  explicit SignInLimiter(SignInLimits limits = {});

  // Refused: the time left. Allowed: the attempt is counted at `at` against
  // the pair, the e-mail and the address. `known`: the address signed in to
  // this e-mail before, so the e-mail's ceiling does not stop it. An empty
  // address has no window of its own.
  std::optional<std::chrono::seconds> begin(const std::string& email, const std::string& address, bool known,
                                            Clock::time_point at);
  // The attempt begun at `at` succeeded: the pair starts afresh, the e-mail
  // and the address get that attempt back.
  void succeeded(const std::string& email, const std::string& address, Clock::time_point at);
  // The attempt begun at `at` was never made (the server was busy, or
  // failed): every window gets it back.
  void not_tried(const std::string& email, const std::string& address, Clock::time_point at);

 private:
  std::mutex mutex_;
  AttemptWindow by_pair_;
  AttemptWindow by_email_;
  AttemptWindow by_address_;
};

// The part of a client address that names one subscriber: IPv6 clients
// usually hold a whole /64, so all of it counts as one address.
std::string limit_key(const std::string& address);

}  // namespace tolvane::server::auth
