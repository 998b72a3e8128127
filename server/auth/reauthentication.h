// The proofs a signed-in user gives before a change that would hand the
// account to whoever holds the session: the six-digit code mailed by
// /reauthenticate, kept as a keyed digest, valid ten minutes, single use,
// and voided after a few wrong tries.
#pragma once

#include <cstdint>
#include <string>

#include "store/store.h"

namespace tolvane::server::auth {

constexpr std::int64_t kReauthCodeLifeMillis = 10LL * 60 * 1000;
constexpr int kReauthCodeTries = 5;
// How long a session opened by a recovery link may set a password without
// the old one.
constexpr std::int64_t kRecoveryWindowMillis = 15LL * 60 * 1000;

// Six decimal digits, uniformly drawn.
std::string new_reauth_code();

// What the database keeps of a code: keyed by the server's secret and the
// account, so that a copy of the table alone does not give the code away.
std::string reauth_digest(const std::string& secret, const std::string& user_id, const std::string& code);

// Stores a new code for `user_id` (the previous one stops working).
void store_reauth_code(store::Transaction& tx, const std::string& user_id, const std::string& digest,
                       const std::string& now_iso);

enum class CodeCheck { ok, wrong, expired };

// Checks `code` against the stored one and spends it: a right code is
// cleared, a wrong one counts a try (the last allowed try voids it), an old
// one is cleared. Run in a transaction of its own so that tries are kept.
CodeCheck check_reauth_code(store::Transaction& tx, const std::string& secret, const std::string& user_id,
                            const std::string& code, std::int64_t now_ms);

// True when `session_id` was opened by a recovery link less than
// kRecoveryWindowMillis ago and has not set a password since.
bool in_recovery_window(store::Transaction& tx, const std::string& session_id, std::int64_t now_ms);
// Closes that window (the password was set).
void close_recovery_window(store::Transaction& tx, const std::string& session_id);
// Opens it for a session a recovery link just opened.
void open_recovery_window(store::Transaction& tx, const std::string& session_id, std::int64_t now_ms);

}  // namespace tolvane::server::auth
