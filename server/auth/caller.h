// Who is calling: read from the Authorization bearer token.
#pragma once

#include <optional>
#include <string>

#include "http/message.h"

namespace tolvane::server::auth {

struct Caller {
  std::string user_id;
  std::string email;
  std::string role;
  std::string session_id;
};

// The signed-in user of the request, or nothing when there is no valid,
// unexpired access token (the publishable key alone is not a user).
std::optional<Caller> caller_of(const http::Request& req, const std::string& jwt_secret);

}  // namespace tolvane::server::auth
