// Checking a file against a minisign signature: the key id must be the
// key's, the signature must cover the file (whole, or its BLAKE2b-512 digest
// for the prehashed form) and the trusted comment must carry its own valid
// signature.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>

#include "minisign_key.h"

namespace tolvane::update {

struct MinisignSignature {
  bool prehashed = false;  // "ED": signs BLAKE2b-512 of the file; "Ed": the file itself
  std::array<unsigned char, 8> key_id{};
  std::array<unsigned char, 64> signature{};
  std::string trusted_comment;
  std::array<unsigned char, 64> global_signature{};
};

// Reads the .minisig text or the Base64 of it; throws UpdateError.
MinisignSignature parse_minisign_signature(std::string_view text);

// Throws UpdateError unless `file` carries `signature` by `key`. Answers the
// trusted comment once everything holds.
std::string verify_file_signature(const std::filesystem::path& file, const MinisignSignature& signature,
                                  const MinisignKey& key);

}  // namespace tolvane::update
