#include "auth/passwords.h"

#include <sodium.h>

#include <array>
#include <stdexcept>

namespace tolvane::server::auth {

namespace {

// Argon2id with 19 MiB and two passes: strong enough for a login password
// while several sign-ins at once stay within a small server's memory.
constexpr unsigned long long kOpsLimit = 2;
constexpr std::size_t kMemLimit = 19u * 1024 * 1024;

}  // namespace

std::string hash_password(std::string_view password) {
  std::array<char, crypto_pwhash_STRBYTES> out{};
  if (crypto_pwhash_str_alg(out.data(), password.data(), password.size(), kOpsLimit, kMemLimit,
                            crypto_pwhash_ALG_ARGON2ID13) != 0)
    throw std::runtime_error("password hashing ran out of memory");
  return std::string(out.data());
}

PasswordCheck verify_password(const std::string& encoded_hash, std::string_view password) {
  if (encoded_hash.empty() || encoded_hash.size() >= crypto_pwhash_STRBYTES) return PasswordCheck::mismatch;
  if (crypto_pwhash_str_verify(encoded_hash.c_str(), password.data(), password.size()) != 0)
    return PasswordCheck::mismatch;
  return crypto_pwhash_str_needs_rehash(encoded_hash.c_str(), kOpsLimit, kMemLimit) == 0
             ? PasswordCheck::match
             : PasswordCheck::match_needs_rehash;
}

}  // namespace tolvane::server::auth
