/*
 * Hashes script bytes with SHA-256 and Base64-encodes the 32-byte digest into 44 characters; the
 * buffer holds 4*11 plus one for the NUL that EVP_EncodeBlock writes.
 */
#include "pack/script_hash.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

namespace tolvane::shell::pack {

std::string script_hash(std::string_view bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  unsigned char b64[4 * ((SHA256_DIGEST_LENGTH + 2) / 3) + 1];
  int n = EVP_EncodeBlock(b64, digest, SHA256_DIGEST_LENGTH);
  return "'sha256-" + std::string(reinterpret_cast<char*>(b64), static_cast<std::size_t>(n)) + "'";
}

}  // namespace tolvane::shell::pack
