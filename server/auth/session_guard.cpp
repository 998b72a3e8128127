#include "auth/session_guard.h"

namespace tolvane::server::auth {

namespace json = boost::json;

SessionGuard::SessionGuard(store::Store& store, std::chrono::seconds token_life)
    : store_(store), token_life_(token_life) {}

bool SessionGuard::open(const std::string& session_id, const std::string& user_id) {
  const auto now = Clock::now();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (ended_.count(session_id)) return false;
    auto it = open_.find(session_id);
    if (it != open_.end() && now - it->second.second < kRecheckAfter) return it->second.first == user_id;
  }
  std::string owner;
  bool exists = false;
  store_.read([&](store::Transaction& tx) {
    store::Select q;
    q.table = "auth_sessions";
    q.columns = {"user_id"};
    q.filters = {store::eq("id", json::value(session_id))};
    auto rows = tx.select(q);
    exists = !rows.empty();
    if (exists) owner = store::text_field(rows.front(), "user_id");
  });
  std::lock_guard<std::mutex> lock(mutex_);
  if (ended_.count(session_id)) return false;
  if (!exists) {
    if (ended_.size() < kMaxEntries) ended_[session_id] = now;
    return false;
  }
  // Another user's session: refused, and the session stays open for its owner.
  if (owner != user_id) return false;
  if (open_.size() >= kMaxEntries) open_.clear();  // a plain reset: entries are cheap to read again
  open_[session_id] = {owner, now};
  return true;
}

void SessionGuard::ended(const std::vector<std::string>& session_ids) {
  const auto now = Clock::now();
  std::lock_guard<std::mutex> lock(mutex_);
  if (ended_.size() + session_ids.size() > kMaxEntries) {
    // Past the life of an access token an ended session needs no entry.
    for (auto it = ended_.begin(); it != ended_.end();)
      it = now - it->second > token_life_ ? ended_.erase(it) : std::next(it);
  }
  for (const auto& id : session_ids) {
    open_.erase(id);
    // Still full of recent endings: the database stays the truth, looked
    // up again once the open-session entry is gone.
    if (ended_.size() < kMaxEntries) ended_[id] = now;
  }
}

}  // namespace tolvane::server::auth
