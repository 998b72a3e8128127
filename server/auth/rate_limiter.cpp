#include "auth/rate_limiter.h"

#include <algorithm>
#include <vector>

namespace tolvane::server::auth {

AttemptWindow::AttemptWindow(int max_attempts, std::chrono::seconds window, std::size_t max_keys)
    : max_attempts_(max_attempts), window_(window), max_keys_(std::max<std::size_t>(max_keys, 1)) {}

std::optional<std::chrono::seconds> AttemptWindow::blocked_for(const std::string& key, Clock::time_point now) const {
  auto it = entries_.find(key);
  if (it == entries_.end()) return std::nullopt;
  const Entry& e = it->second;
  Clock::time_point ends = e.opened + window_;
  if (now >= ends || e.attempts < max_attempts_) return std::nullopt;
  // Rounded up so that "0 seconds left" is never announced while refusing.
  auto left = std::chrono::ceil<std::chrono::seconds>(ends - now);
  return std::max(left, std::chrono::seconds(1));
}

void AttemptWindow::record(const std::string& key, Clock::time_point now) {
  auto it = entries_.find(key);
  if (it == entries_.end()) {
    if (entries_.size() >= max_keys_) make_room(now);
    entries_.emplace(key, Entry{1, now});
    return;
  }
  Entry& e = it->second;
  if (now >= e.opened + window_) {
    e = Entry{1, now};
  } else {
    ++e.attempts;
  }
}

void AttemptWindow::forgive(const std::string& key) {
  auto it = entries_.find(key);
  if (it == entries_.end()) return;
  if (--it->second.attempts <= 0) entries_.erase(it);
}

void AttemptWindow::clear(const std::string& key) { entries_.erase(key); }

void AttemptWindow::make_room(Clock::time_point now) {
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (now >= it->second.opened + window_) {
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
  if (entries_.size() < max_keys_) return;
  // Still full of live windows: drop the oldest tenth at once, so that a
  // flood does not pay for a full scan on every new key.
  std::vector<std::pair<Clock::time_point, std::string>> by_age;
  by_age.reserve(entries_.size());
  for (const auto& [key, e] : entries_) by_age.emplace_back(e.opened, key);
  std::size_t drop = std::max<std::size_t>(entries_.size() / 10, entries_.size() + 1 - max_keys_);
  std::nth_element(by_age.begin(), by_age.begin() + static_cast<std::ptrdiff_t>(drop - 1), by_age.end());
  for (std::size_t i = 0; i < drop; ++i) entries_.erase(by_age[i].second);
}

SignInLimiter::SignInLimiter(SignInLimits limits)
    : by_email_(limits.per_email, limits.window, limits.max_keys),
      by_address_(limits.per_address, limits.window, limits.max_keys) {}

std::optional<std::chrono::seconds> SignInLimiter::begin(const std::string& email, const std::string& address,
                                                         Clock::time_point now) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto email_wait = by_email_.blocked_for(email, now);
  auto address_wait = address.empty() ? std::nullopt : by_address_.blocked_for(address, now);
  if (email_wait || address_wait)
    return std::max(email_wait.value_or(std::chrono::seconds(0)), address_wait.value_or(std::chrono::seconds(0)));
  by_email_.record(email, now);
  if (!address.empty()) by_address_.record(address, now);
  return std::nullopt;
}

void SignInLimiter::succeeded(const std::string& email, const std::string& address) {
  std::lock_guard<std::mutex> lock(mutex_);
  by_email_.clear(email);
  if (!address.empty()) by_address_.forgive(address);
}

}  // namespace tolvane::server::auth
