/*
 * Builds the client-facing JSON for users and sessions, and writes session and refresh-token rows.
 * open_session and issue_refresh_token insert into the caller's transaction and return the new
 * session id and the raw token. session_json then combines a user row with a SessionGrant, signing
 * a fresh JWT whose session claim ties the access token to that session row.
 */
#include "auth/sessions.h"

#include <boost/json/array.hpp>

#include "auth/jwt.h"
#include "auth/tokens.h"
#include "common/ids.h"

namespace tolvane::server::auth {

namespace json = boost::json;

namespace {

// A null column counts as absent, so optional fields are left out rather than sent as null.
const json::value* non_null(const store::Row& row, const char* key) {
  const json::value* v = row.if_contains(key);
  return v && !v->is_null() ? v : nullptr;
}

// Missing, null or non-string values all give an empty string, so "id", "email" and the timestamps
// are always strings.
std::string text_of(const store::Row& row, const char* key) {
  const json::value* v = non_null(row, key);
  return v && v->is_string() ? std::string(v->get_string()) : std::string();
}

}  // namespace

json::object user_json(const store::Row& user) {
  json::object u;
  u["id"] = text_of(user, "id");
  u["aud"] = "authenticated";
  u["role"] = "authenticated";
  u["email"] = text_of(user, "email");
  // Absent rather than null while unset, as the reference server answers.
  if (const auto* confirmed = non_null(user, "email_confirmed_at")) {
    // confirmed_at mirrors email_confirmed_at.
    u["email_confirmed_at"] = *confirmed;
    u["confirmed_at"] = *confirmed;
  }
  if (const auto* sent = non_null(user, "confirmation_sent_at")) u["confirmation_sent_at"] = *sent;
  if (const auto* last = non_null(user, "last_sign_in_at")) u["last_sign_in_at"] = *last;
  // An address change waiting for its link.
  if (const auto* next = non_null(user, "email_change")) {
    u["new_email"] = *next;
    if (const auto* sent = non_null(user, "email_change_sent_at")) u["email_change_sent_at"] = *sent;
  }
  if (const auto* sent = non_null(user, "recovery_sent_at")) u["recovery_sent_at"] = *sent;
  u["phone"] = "";
  const json::value* app = non_null(user, "raw_app_meta_data");
  // When the column is missing or not an object, the metadata of a plain email sign-up is sent
  // instead.
  u["app_metadata"] = app && app->is_object()
                          ? *app
                          : json::value(json::object{{"provider", "email"}, {"providers", json::array{"email"}}});
  const json::value* meta = non_null(user, "raw_user_meta_data");
  u["user_metadata"] = meta && meta->is_object() ? *meta : json::value(json::object{});
  u["identities"] = json::array{};
  u["created_at"] = text_of(user, "created_at");
  u["updated_at"] = text_of(user, "updated_at");
  u["is_anonymous"] = false;
  return u;
}

// The returned id is the session_id that issue_refresh_token and the JWT claims take.
std::string open_session(store::Transaction& tx, const std::string& user_id, const std::string& now_iso) {
  std::string id = new_uuid();
  store::Insert q;
  q.table = "auth_sessions";
  q.rows = {store::Row{{"id", id}, {"user_id", user_id}, {"created_at", now_iso}, {"updated_at", now_iso}}};
  tx.insert(q);
  return id;
}

std::string issue_refresh_token(store::Transaction& tx, const std::string& user_id, const std::string& session_id,
                                const std::string& now_iso) {
  std::string token = new_opaque_token();
  store::Insert q;
  q.table = "auth_refresh_tokens";
  // Only the SHA-256 digest goes into the row; a new token starts unrevoked and is bound to both
  // the user and the session.
  q.rows = {store::Row{{"token_hash", sha256_hex(token)},
                       {"user_id", user_id},
                       {"session_id", session_id},
                       {"revoked", false},
                       {"created_at", now_iso},
                       {"updated_at", now_iso}}};
  tx.insert(q);
  return token;
}

json::object session_json(const store::Row& user, const SessionGrant& grant, const std::string& jwt_secret,
                          int ttl_seconds, std::int64_t now_seconds) {
  Claims claims;
  claims.sub = text_of(user, "id");
  claims.email = text_of(user, "email");
  claims.role = "authenticated";
  claims.session_id = grant.session_id;
  claims.iat = now_seconds;
  // exp is the issue time plus the lifetime, e.g. now_seconds 1000 with ttl_seconds 3600 gives
  // 4600, which is also sent as expires_at, while expires_in stays 3600.
  claims.exp = now_seconds + ttl_seconds;
  json::object s;
  s["access_token"] = sign_jwt(claims, jwt_secret);
  s["token_type"] = "bearer";
  s["expires_in"] = ttl_seconds;
  s["expires_at"] = claims.exp;
  s["refresh_token"] = grant.refresh_token;
  s["user"] = user_json(user);
  return s;
}

}  // namespace tolvane::server::auth
