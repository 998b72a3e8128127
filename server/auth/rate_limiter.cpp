/*
 * Slows sign-in attempts with three sliding-window counters held in memory and guarded by one
 * mutex. AttemptWindow maps each key to the times of its recent attempts plus its newest time.
 * blocked_for only reads, record prunes expired times and appends, forgive removes one exact time,
 * and make_room evicts keys when the map is full. SignInLimiter checks the pair, address and, for
 * unknown addresses, e-mail windows, and returns the longest wait. Only when nothing blocks does
 * it record the attempt in every window; succeeded and not_tried later give attempts back.
 * limit_key folds IPv6 clients into their /64.
 */
#include "auth/rate_limiter.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

namespace tolvane::server::auth {

namespace {

// Address first with a newline between, so that different pairs whose plain concatenations
// coincide still get distinct keys, provided the address holds no newline.
std::string pair_key(const std::string& email, const std::string& address) { return address + '\n' + email; }

}  // namespace

// Both bounds are raised to at least 1, so the index in blocked_for cannot underflow and make_room
// always has a non-zero capacity.
AttemptWindow::AttemptWindow(int max_attempts, std::chrono::seconds window, std::size_t max_keys)
    : max_attempts_(std::max(max_attempts, 1)), window_(window), max_keys_(std::max<std::size_t>(max_keys, 1)) {}

std::optional<std::chrono::seconds> AttemptWindow::blocked_for(const std::string& key, Clock::time_point now) const {
  auto it = entries_.find(key);
  if (it == entries_.end()) return std::nullopt;
  std::vector<Clock::time_point> live;
  for (auto t : it->second.attempts)
    if (now < t + window_) live.push_back(t);
  if (live.size() < static_cast<std::size_t>(max_attempts_)) return std::nullopt;
  // Free again once enough of the oldest attempts have left the window.
  std::sort(live.begin(), live.end());
  // The attempt that must expire is the max_attempts-th newest. Example: max 3, window 60s,
  // attempts at 0, 10 and 20, now 30: index 0 frees at 60, so 30 seconds are left.
  Clock::time_point frees = live[live.size() - static_cast<std::size_t>(max_attempts_)] + window_;
  // Rounded up so that "0 seconds left" is never announced while refusing.
  auto left = std::chrono::ceil<std::chrono::seconds>(frees - now);
  return std::max(left, std::chrono::seconds(1));
}

void AttemptWindow::record(const std::string& key, Clock::time_point at) {
  auto it = entries_.find(key);
  if (it == entries_.end()) {
    if (entries_.size() >= max_keys_) make_room(at);
    entries_.emplace(key, Entry{{at}, at});
    return;
  }
  Entry& e = it->second;
  // Expired times are dropped before appending, so the vector holds only live attempts plus this
  // one.
  std::erase_if(e.attempts, [&](Clock::time_point t) { return at >= t + window_; });
  e.attempts.push_back(at);
  e.newest = std::max(e.newest, at);
  // Attempts past the limit (an address allowed beyond the e-mail's
  // ceiling) are kept only as far as they can matter.
  const std::size_t cap = static_cast<std::size_t>(max_attempts_) * 4;
  // Example: max 5 gives a cap of 20; a 21st live attempt sorts the times and erases the oldest,
  // keeping the newest 20.
  if (e.attempts.size() > cap) {
    std::sort(e.attempts.begin(), e.attempts.end());
    e.attempts.erase(e.attempts.begin(), e.attempts.end() - static_cast<std::ptrdiff_t>(cap));
  }
}

// Removes only one attempt with exactly that time. An entry left empty is erased so that it stops
// taking a slot toward max_keys.
void AttemptWindow::forgive(const std::string& key, Clock::time_point at) {
  auto it = entries_.find(key);
  if (it == entries_.end()) return;
  auto& attempts = it->second.attempts;
  auto found = std::find(attempts.begin(), attempts.end(), at);
  if (found != attempts.end()) attempts.erase(found);
  if (attempts.empty()) entries_.erase(it);
}

void AttemptWindow::clear(const std::string& key) { entries_.erase(key); }

void AttemptWindow::make_room(Clock::time_point now) {
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (now >= it->second.newest + window_) {
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
  if (entries_.size() < max_keys_) return;
  // Still full of live windows: drop the stalest tenth at once, so that a
  // flood does not pay for a full scan on every new key.
  std::vector<std::pair<Clock::time_point, std::string>> by_age;
  by_age.reserve(entries_.size());
  for (const auto& [key, e] : entries_) by_age.emplace_back(e.newest, key);
  // Drops at least a tenth, and at least enough to leave room for one new key. Example: max_keys
  // 10 with 10 live keys gives max(1, 1) = 1; 20000 gives 2000. nth_element puts the drop keys
  // with the oldest newest attempt first.
  std::size_t drop = std::max<std::size_t>(entries_.size() / 10, entries_.size() + 1 - max_keys_);
  std::nth_element(by_age.begin(), by_age.begin() + static_cast<std::ptrdiff_t>(drop - 1), by_age.end());
  for (std::size_t i = 0; i < drop; ++i) entries_.erase(by_age[i].second);
}

// The pair limit never exceeds the address limit, so all clients with an empty address, which
// share one pair per e-mail, get no more than one address would.
SignInLimiter::SignInLimiter(SignInLimits limits)
    : by_pair_(std::min(limits.per_pair, limits.per_address), limits.window, limits.max_keys),
      by_email_(limits.per_email, limits.window, limits.max_keys),
      by_address_(limits.per_address, limits.window, limits.max_keys) {}

std::optional<std::chrono::seconds> SignInLimiter::begin(const std::string& email, const std::string& address,
                                                         bool known, Clock::time_point at) {
  const std::string pair = pair_key(email, address);
  // All checks and records happen under one lock, so parallel begins cannot all pass before any of
  // them is counted.
  std::lock_guard<std::mutex> lock(mutex_);
  std::optional<std::chrono::seconds> wait = by_pair_.blocked_for(pair, at);
  auto longest = [&](std::optional<std::chrono::seconds> other) {
    if (other && (!wait || *other > *wait)) wait = other;
  };
  if (!address.empty()) longest(by_address_.blocked_for(address, at));
  if (!known) longest(by_email_.blocked_for(email, at));
  if (wait) return wait;
  by_pair_.record(pair, at);
  // The e-mail window is recorded even for known addresses, so their attempts also use up the
  // strangers' shared ceiling.
  by_email_.record(email, at);
  if (!address.empty()) by_address_.record(address, at);
  return std::nullopt;
}

void SignInLimiter::succeeded(const std::string& email, const std::string& address, Clock::time_point at) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Not cleared: the owner signing in must not hand strangers a new allowance.
  by_email_.forgive(email, at);
  by_pair_.clear(pair_key(email, address));
  if (!address.empty()) by_address_.forgive(address, at);
}

void SignInLimiter::not_tried(const std::string& email, const std::string& address, Clock::time_point at) {
  std::lock_guard<std::mutex> lock(mutex_);
  by_email_.forgive(email, at);
  by_pair_.forgive(pair_key(email, address), at);
  if (!address.empty()) by_address_.forgive(address, at);
}

// A string without a colon is returned unchanged, and so is any text that fails to parse or format
// as IPv6. Otherwise the low 8 bytes are zeroed. Example: 2001:db8:1:2:3:4:5:6 becomes
// 2001:db8:1:2::/64.
std::string limit_key(const std::string& address) {
  if (address.find(':') == std::string::npos) return address;
  unsigned char bytes[16];
  if (inet_pton(AF_INET6, address.c_str(), bytes) != 1) return address;
  std::memset(bytes + 8, 0, 8);
  char text[INET6_ADDRSTRLEN];
  if (!inet_ntop(AF_INET6, bytes, text, sizeof text)) return address;
  return std::string(text) + "/64";
}

}  // namespace tolvane::server::auth
