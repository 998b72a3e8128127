/*
 * Keeps a mutex-guarded map from address-and-email keys to the latest time each pair was seen.
 * remember inserts or refreshes an entry, and contains answers true while the entry is younger
 * than memory_. make_room runs only when an insert would pass max_entries_: it first discards
 * expired entries, then the least recently seen ones.
 */
#include "auth/known_addresses.h"

#include <algorithm>
#include <vector>

namespace tolvane::server::auth {

namespace {

// The newline separates the two parts, so distinct pairs do not join into the same key, as long as
// neither part holds a newline.
std::string key_of(const std::string& email, const std::string& address) { return address + '\n' + email; }

}  // namespace

KnownAddresses::KnownAddresses(std::chrono::seconds memory, std::size_t max_entries)
    : memory_(memory), max_entries_(std::max<std::size_t>(max_entries, 1)) {}

void KnownAddresses::remember(const std::string& email, const std::string& address, Clock::time_point now) {
  if (address.empty()) return;
  std::lock_guard<std::mutex> lock(mutex_);
  std::string key = key_of(email, address);
  auto it = last_seen_.find(key);
  if (it != last_seen_.end()) {
    // max keeps the later time if calls arrive with now out of order.
    it->second = std::max(it->second, now);
    return;
  }
  if (last_seen_.size() >= max_entries_) make_room(now);
  last_seen_.emplace(std::move(key), now);
}

bool KnownAddresses::contains(const std::string& email, const std::string& address, Clock::time_point now) const {
  if (address.empty()) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = last_seen_.find(key_of(email, address));
  // Same cutoff as make_room: an entry seen at t is known strictly before t + memory_.
  return it != last_seen_.end() && now < it->second + memory_;
}

std::size_t KnownAddresses::size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return last_seen_.size();
}

void KnownAddresses::make_room(Clock::time_point now) {
  std::erase_if(last_seen_, [&](const auto& entry) { return now >= entry.second + memory_; });
  if (last_seen_.size() < max_entries_) return;
  // The least recently seen tenth goes at once, so that a flood of sign-ins
  // does not pay for a full scan each time.
  std::vector<std::pair<Clock::time_point, std::string>> by_age;
  by_age.reserve(last_seen_.size());
  for (const auto& [key, seen] : last_seen_) by_age.emplace_back(seen, key);
  // Drops at least a tenth, and at least enough to get under max_entries_. With max_entries_ 1000
  // and 1000 unexpired entries that is max(100, 1) = 100; with max_entries_ 1 and one entry it is
  // max(0, 1) = 1, so drop is never 0 here. nth_element then puts the drop oldest seen times in
  // front.
  std::size_t drop = std::max<std::size_t>(last_seen_.size() / 10, last_seen_.size() + 1 - max_entries_);
  std::nth_element(by_age.begin(), by_age.begin() + static_cast<std::ptrdiff_t>(drop - 1), by_age.end());
  for (std::size_t i = 0; i < drop; ++i) last_seen_.erase(by_age[i].second);
}

}  // namespace tolvane::server::auth
