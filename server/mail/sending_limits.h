// How many recipients one account may reach through send-document-email:
// per rolling hour and day, lower for a new account. The sendings are rows
// of the database, so every server of one database counts the same ones.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "config/settings.h"
#include "store/store.h"

namespace tolvane::server::mail {

// An account younger than this, or without an issued invoice, is new.
constexpr std::int64_t kNewAccountMillis = 7LL * 24 * 3600 * 1000;

struct LimitRefusal {
  std::string message;  // French, for the account's owner
  std::int64_t retry_after_seconds = 0;  // 0: never, as asked
};

// Whether `recipients` more may go now, given when the account's earlier
// recipients were reached (epoch milliseconds, any order, older ones ignored).
std::optional<LimitRefusal> limit_refusal(std::vector<std::int64_t> sent_ms, std::int64_t now_ms,
                                          const config::Settings& settings, bool new_account, std::size_t recipients);

// Takes places for the recipients of `message_id` in one write transaction
// (writes take turns, on every server), or answers the refusal and takes none.
std::optional<LimitRefusal> reserve_sending(store::Store& db, const config::Settings& settings, const std::string& user_id,
                                            const std::string& message_id, std::size_t recipients);
// Gives back the places of a message the mail server did not take.
void release_sending(store::Store& db, const std::string& message_id);

}  // namespace tolvane::server::mail
