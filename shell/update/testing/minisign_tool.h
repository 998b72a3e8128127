// Keys and signatures made by Debian's minisign tool, so that the tests check
// our reading against the reference program's output.
#pragma once

#include <filesystem>
#include <string>

namespace tolvane::update::testing {

struct KeyPair {
  std::filesystem::path public_file;
  std::filesystem::path secret_file;
  std::string public_text;  // the key file as written
};

// A new key pair without a password, in `folder` under `name`.pub / .key.
KeyPair make_key_pair(const std::filesystem::path& folder, const std::string& name);

// The .minisig text for `file`; prehashed ("ED") unless `legacy` ("Ed").
std::string sign_file(const KeyPair& key, const std::filesystem::path& file, bool legacy = false,
                      const std::string& trusted_comment = "tolvane test");

// The Base64 of a whole text, the one-line form of a key or signature file.
std::string base64(const std::string& text);

}  // namespace tolvane::update::testing
