/*
 * Turns an Authorization header into a Caller, but only for a "Bearer " prefix in any case,
 * followed by a token that verifies now and carries the authenticated role; anything else gives
 * nothing.
 */
#include "auth/caller.h"

#include <strings.h>

#include "auth/jwt.h"
#include "common/clock.h"

namespace tolvane::server::auth {

std::optional<Caller> caller_of(const http::Request& req, const std::string& jwt_secret) {
  std::string h = req.header("authorization");
  const std::string prefix = "Bearer ";
  if (h.size() <= prefix.size() || strncasecmp(h.c_str(), prefix.c_str(), prefix.size()) != 0) return std::nullopt;
  auto claims = verify_jwt(std::string_view(h).substr(prefix.size()), jwt_secret, now_seconds());
  if (!claims || claims->role != "authenticated") return std::nullopt;
  return Caller{claims->sub, claims->email, claims->role, claims->session_id};
}

}  // namespace tolvane::server::auth
