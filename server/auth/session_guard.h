// Whether the session an access token names is still open. Signing out or
// a reused refresh token ends a session at once on this server: its ids are
// kept in memory until their tokens could have expired anyway. Open
// sessions are looked up in the database and remembered for a few seconds,
// which bounds how late another server instance learns of an ending.
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "store/store.h"

namespace tolvane::server::auth {

class SessionGuard {
 public:
  using Clock = std::chrono::steady_clock;
  SessionGuard(store::Store& store, std::chrono::seconds token_life);

  // True when `session_id` is an open session of `user_id`.
  bool open(const std::string& session_id, const std::string& user_id);
  // Sessions just ended (after their rows were deleted).
  void ended(const std::vector<std::string>& session_ids);

 private:
  static constexpr std::size_t kMaxEntries = 50000;
  static constexpr std::chrono::seconds kRecheckAfter{5};

  store::Store& store_;
  std::chrono::seconds token_life_;
  std::mutex mutex_;
  // session id -> (user id, when the database said it was open)
  std::unordered_map<std::string, std::pair<std::string, Clock::time_point>> open_;
  // session id -> when it ended
  std::unordered_map<std::string, Clock::time_point> ended_;
};

}  // namespace tolvane::server::auth
