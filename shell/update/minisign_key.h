// A minisign public key: the Ed25519 key and its 8-byte key id.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tolvane::update {

struct MinisignKey {
  std::array<unsigned char, 8> key_id{};
  std::array<unsigned char, 32> public_key{};
};

// Reads the key file's text, the Base64 of that text, or the bare key line.
// Throws UpdateError when it is none of them.
MinisignKey parse_minisign_key(std::string_view text);

// The key id as minisign prints it (upper-case hex, most significant first).
std::string key_id_hex(const std::array<unsigned char, 8>& key_id);

}  // namespace tolvane::update
