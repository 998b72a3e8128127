/*
 * Stores, checks and spends the six-digit reauthentication code on the auth_users row, and sets,
 * reads or clears a session's password_reset_until deadline in auth_sessions. Every function works
 * through the caller's store::Transaction. The expected order is new_reauth_code, then
 * reauth_digest, then store_reauth_code (which resets the try counter), then check_reauth_code.
 * check_reauth_code nulls the stored digest on success, on expiry, or on the last allowed wrong
 * try. Times are compared as the ISO text produced by iso_from_millis.
 */
#include "auth/reauthentication.h"

#include <sodium.h>

#include <cstdio>

#include <boost/json.hpp>

#include "auth/tokens.h"
#include "common/clock.h"

namespace tolvane::server::auth {

namespace json = boost::json;

namespace {

// A missing or non-string value gives an empty string, which callers treat as absent.
std::string text_of(const store::Row& row, const char* key) {
  const json::value* v = row.if_contains(key);
  return v && v->is_string() ? std::string(v->get_string()) : std::string();
}

// A missing or non-numeric value gives 0, so a row without a counter counts as no tries; doubles
// are truncated.
std::int64_t int_of(const store::Row& row, const char* key) {
  const json::value* v = row.if_contains(key);
  if (!v) return 0;
  if (v->is_int64()) return v->get_int64();
  if (v->is_uint64()) return static_cast<std::int64_t>(v->get_uint64());
  if (v->is_double()) return static_cast<std::int64_t>(v->get_double());
  return 0;
}

store::Update update_user(const std::string& user_id, store::Row values) {
  store::Update q;
  q.table = "auth_users";
  q.values = std::move(values);
  q.filters = {store::eq("id", json::value(user_id))};
  return q;
}

}  // namespace

std::string new_reauth_code() {
  char digits[8];
  // randombytes_uniform draws 0..999999 without modulo bias, and %06u zero-pads, so 42 becomes
  // "000042". Eight bytes hold six digits plus the terminator.
  std::snprintf(digits, sizeof digits, "%06u", static_cast<unsigned>(randombytes_uniform(1000000)));
  return digits;
}

std::string reauth_digest(const std::string& secret, const std::string& user_id, const std::string& code) {
  // The fixed prefix and newline separators keep this digest apart from other sha256_hex uses and
  // keep the fields from running together.
  return sha256_hex("reauthentication\n" + secret + "\n" + user_id + "\n" + code);
}

void store_reauth_code(store::Transaction& tx, const std::string& user_id, const std::string& digest,
                       const std::string& now_iso) {
  tx.update(update_user(user_id, {{"reauthentication_token", digest},
                                  {"reauthentication_sent_at", now_iso},
                                  {"reauthentication_attempts", 0}}));
}

CodeCheck check_reauth_code(store::Transaction& tx, const std::string& secret, const std::string& user_id,
                            const std::string& code, std::int64_t now_ms) {
  store::Select q;
  q.table = "auth_users";
  q.filters = {store::eq("id", json::value(user_id))};
  auto rows = tx.select(q);
  // An unknown user is reported as wrong, not expired, and nothing is written.
  if (rows.empty()) return CodeCheck::wrong;
  const store::Row& u = rows.front();
  const std::string stored = text_of(u, "reauthentication_token");
  // An empty token means the code was already spent, voided or never sent.
  if (stored.empty()) return CodeCheck::expired;
  // Timestamps are stored normalised, so text order is time order.
  if (text_of(u, "reauthentication_sent_at") < iso_from_millis(now_ms - kReauthCodeLifeMillis)) {
    tx.update(update_user(user_id, {{"reauthentication_token", nullptr}}));
    return CodeCheck::expired;
  }
  const std::string given = reauth_digest(secret, user_id, code);
  // Only a six-character code whose digest matches is accepted. Success clears both the token and
  // the counter, so the code cannot be used twice.
  if (code.size() == 6 && sodium_memcmp(given.data(), stored.data(), given.size()) == 0 && given.size() == stored.size()) {
    tx.update(update_user(user_id, {{"reauthentication_token", nullptr}, {"reauthentication_attempts", 0}}));
    return CodeCheck::ok;
  }
  const std::int64_t tries = int_of(u, "reauthentication_attempts") + 1;
  store::Row changes{{"reauthentication_attempts", tries}};
  // Example: with 4 tries stored, this wrong code makes 5, which reaches kReauthCodeTries and
  // voids the code.
  if (tries >= kReauthCodeTries) changes["reauthentication_token"] = nullptr;
  tx.update(update_user(user_id, std::move(changes)));
  return CodeCheck::wrong;
}

bool in_recovery_window(store::Transaction& tx, const std::string& session_id, std::int64_t now_ms) {
  store::Select q;
  q.table = "auth_sessions";
  q.filters = {store::eq("id", json::value(session_id))};
  auto rows = tx.select(q);
  if (rows.empty()) return false;
  const std::string until = text_of(rows.front(), "password_reset_until");
  // A missing session or a cleared deadline gives false; otherwise the result is true only while
  // the deadline is strictly later than now.
  return !until.empty() && until > iso_from_millis(now_ms);
}

void close_recovery_window(store::Transaction& tx, const std::string& session_id) {
  store::Update q;
  q.table = "auth_sessions";
  q.values = {{"password_reset_until", nullptr}};
  q.filters = {store::eq("id", json::value(session_id))};
  tx.update(q);
}

void open_recovery_window(store::Transaction& tx, const std::string& session_id, std::int64_t now_ms) {
  store::Update q;
  q.table = "auth_sessions";
  // Calling this again restarts the deadline from now.
  q.values = {{"password_reset_until", iso_from_millis(now_ms + kRecoveryWindowMillis)}};
  q.filters = {store::eq("id", json::value(session_id))};
  tx.update(q);
}

}  // namespace tolvane::server::auth
