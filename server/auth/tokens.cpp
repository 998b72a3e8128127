/*
 * Draws random opaque tokens with libsodium and turns text into a lower-case hex SHA-256 digest.
 */
#include "auth/tokens.h"

#include <sodium.h>

#include <array>

#include "auth/jwt.h"

namespace tolvane::server::auth {

std::string new_opaque_token() {
  std::array<unsigned char, 32> raw{};
  randombytes_buf(raw.data(), raw.size());
  return base64url_encode(std::string_view(reinterpret_cast<const char*>(raw.data()), raw.size()));
}

std::string sha256_hex(std::string_view text) {
  std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
  crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(text.data()), text.size());
  std::array<char, crypto_hash_sha256_BYTES * 2 + 1> hex{};
  sodium_bin2hex(hex.data(), hex.size(), digest.data(), digest.size());
  // The hex buffer holds 64 characters plus the terminator that sodium_bin2hex writes; the string
  // takes only the 64.
  return std::string(hex.data(), crypto_hash_sha256_BYTES * 2);
}

}  // namespace tolvane::server::auth
