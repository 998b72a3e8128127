// Sessions as clients see them: the user object, and the pair of an access
// token (a JWT) and a rotating refresh token bound to one auth_sessions row.
#pragma once

#include <boost/json/object.hpp>

#include <cstdint>
#include <string>

#include "store/store.h"

namespace tolvane::server::auth {

// The user record of the API built from an auth_users row.
boost::json::object user_json(const store::Row& user);

// Opens a session row for `user_id`; returns its id.
std::string open_session(store::Transaction& tx, const std::string& user_id, const std::string& now_iso);
// Issues a refresh token in `session_id`; stores only its digest and returns
// the token itself, which must never be written anywhere else.
std::string issue_refresh_token(store::Transaction& tx, const std::string& user_id, const std::string& session_id,
                                const std::string& now_iso);

struct SessionGrant {
  std::string session_id;
  std::string refresh_token;
};

// The session answer: access_token, token_type, expires_in, expires_at,
// refresh_token and user. `now_seconds` is the issue time of the JWT.
boost::json::object session_json(const store::Row& user, const SessionGrant& grant, const std::string& jwt_secret,
                                 int ttl_seconds, std::int64_t now_seconds);

}  // namespace tolvane::server::auth
