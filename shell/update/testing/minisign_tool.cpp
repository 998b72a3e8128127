/*
 * Runs the minisign program named by MINISIGN_TOOL to make keys and signatures, reading each
 * result back from the files it writes; base64 uses libsodium.
 */
#include "testing/minisign_tool.h"

#include <sodium.h>

#include <stdexcept>
#include <vector>

#include "process.h"
#include "testing/files.h"

namespace tolvane::update::testing {

KeyPair make_key_pair(const std::filesystem::path& folder, const std::string& name) {
  KeyPair pair{folder / (name + ".pub"), folder / (name + ".key"), ""};
  ProcessResult result = run_process(
      {MINISIGN_TOOL, "-G", "-f", "-W", "-p", pair.public_file.string(), "-s", pair.secret_file.string()}, true);
  if (result.exit_code != 0) throw std::runtime_error("minisign -G failed");
  pair.public_text = read_file(pair.public_file);
  return pair;
}

std::string sign_file(const KeyPair& key, const std::filesystem::path& file, bool legacy,
                      const std::string& trusted_comment) {
  std::filesystem::path signature = file.string() + ".minisig";
  // Any old signature is removed first, so the text read back is the one this run wrote.
  std::filesystem::remove(signature);
  std::vector<std::string> command = {MINISIGN_TOOL, "-S", "-s", key.secret_file.string(), "-m", file.string(),
                                      "-x", signature.string(), "-t", trusted_comment};
  if (legacy) command.push_back("-l");
  ProcessResult result = run_process(command, true);
  if (result.exit_code != 0) throw std::runtime_error("minisign -S failed");
  return read_file(signature);
}

std::string base64(const std::string& text) {
  std::vector<char> out(sodium_base64_encoded_len(text.size(), sodium_base64_VARIANT_ORIGINAL));
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  // The encoded length counts a terminating NUL, which ends the string built here.
  return std::string(out.data());
}

}  // namespace tolvane::update::testing
