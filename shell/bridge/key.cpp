/*
 * Encodes bytes as Z85: each 4 bytes form a big-endian 32-bit number written as 5 digits of
 * kAlphabet, most significant first, so the 16 random bytes of a key give 20 characters.
 */
#include "bridge/key.h"

#include <sodium.h>

#include <stdexcept>

namespace tolvane::shell::bridge {

namespace {
constexpr char kAlphabet[] =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
}

std::string z85(std::span<const unsigned char> bytes) {
  if (bytes.size() % 4) throw std::invalid_argument("z85: length not a multiple of 4");
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 4) {
    // Bytes 0,0,0,1 give value 1, written as 00001.
    unsigned long value = (static_cast<unsigned long>(bytes[i]) << 24) | (bytes[i + 1] << 16) | (bytes[i + 2] << 8) | bytes[i + 3];
    char block[5];
    for (int j = 4; j >= 0; --j) {
      block[j] = kAlphabet[value % 85];
      value /= 85;
    }
    out.append(block, 5);
  }
  return out;
}

std::string new_bridge_key() {
  unsigned char bytes[16];
  randombytes_buf(bytes, sizeof bytes);
  return z85(bytes);
}

}  // namespace tolvane::shell::bridge
