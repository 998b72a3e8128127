// Password hashing: argon2id through libsodium, at its "interactive" cost
// (tens of milliseconds and 64 MiB), so call it on a worker thread and never
// inside a database transaction.
#pragma once

#include <string>
#include <string_view>

namespace tolvane::server::auth {

// The encoded hash ("$argon2id$v=19$m=...,t=...,p=1$salt$hash"), salt included.
// Throws std::runtime_error when the memory cannot be had.
std::string hash_password(std::string_view password);

enum class PasswordCheck { mismatch, match, match_needs_rehash };

// An empty or malformed hash is a mismatch (callers wanting constant time
// verify a dummy hash instead).
PasswordCheck verify_password(const std::string& encoded_hash, std::string_view password);

}  // namespace tolvane::server::auth
