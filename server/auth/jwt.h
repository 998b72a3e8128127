// Access tokens: JWT signed with HMAC-SHA256.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tolvane::server::auth {

struct Claims {
  std::string sub;         // user id
  std::string email;
  std::string role = "authenticated";
  std::string session_id;
  std::int64_t iat = 0;
  std::int64_t exp = 0;
};

std::string sign_jwt(const Claims& claims, const std::string& secret);
// Checks the algorithm, the signature and the expiry against `now` (seconds).
std::optional<Claims> verify_jwt(std::string_view token, const std::string& secret, std::int64_t now);

std::string base64url_encode(std::string_view in);
std::optional<std::string> base64url_decode(std::string_view in);

}  // namespace tolvane::server::auth
