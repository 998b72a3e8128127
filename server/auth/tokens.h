// Opaque secrets handed to clients (refresh tokens, confirmation links) and
// the digests under which the database keeps them.
#pragma once

#include <string>
#include <string_view>

namespace tolvane::server::auth {

// 32 random bytes, base64url without padding (43 characters).
std::string new_opaque_token();
// Lower-case hex SHA-256: what the database stores instead of the token, so
// a copy of the database cannot be replayed.
std::string sha256_hex(std::string_view text);

}  // namespace tolvane::server::auth
