/*
 * Reads a minisign public key in any of its three forms: unwrap_minisign_text turns a
 * Base64-wrapped file back into text, and the key line is then decoded and split into the key id
 * and the Ed25519 key. key_id_hex turns the id into the hex number minisign prints.
 */
#include "minisign_key.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "minisign_text.h"
#include "update_error.h"

namespace tolvane::update {

MinisignKey parse_minisign_key(std::string_view text) {
  std::string unwrapped = unwrap_minisign_text(text);
  std::vector<std::string> lines = split_lines(unwrapped);
  if (lines.empty()) throw UpdateError("clé publique de mise à jour absente");
  // The key file: the untrusted comment, then the key line.
  const std::string& key_line = lines.size() >= 2 && lines[0].rfind("untrusted comment:", 0) == 0 ? lines[1] : lines[0];
  std::vector<unsigned char> bytes = decode_base64(key_line, "clé publique");
  // 42 bytes: the two algorithm letters "Ed", the 8-byte key id, then the 32-byte key.
  if (bytes.size() != 42 || bytes[0] != 'E' || bytes[1] != 'd') {
    throw UpdateError("clé publique : ce n'est pas une clé minisign Ed25519");
  }
  MinisignKey key;
  std::copy_n(bytes.begin() + 2, 8, key.key_id.begin());
  std::copy_n(bytes.begin() + 10, 32, key.public_key.begin());
  return key;
}

std::string key_id_hex(const std::array<unsigned char, 8>& key_id) {
  // Stored little-endian; minisign shows it as a 64-bit number, without
  // leading zeros.
  std::uint64_t id = 0;
  // The bytes are read from last to first, so {0x21, …, 0x0D, 0x00} gives 0x000DCBA987654321,
  // printed as "DCBA987654321".
  for (int i = 7; i >= 0; --i) id = (id << 8) | key_id[i];
  char digits[17];
  std::snprintf(digits, sizeof digits, "%llX", static_cast<unsigned long long>(id));
  return digits;
}

}  // namespace tolvane::update
