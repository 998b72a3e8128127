/*
 * Parses minisign signature files and checks a file against one with libsodium.
 * parse_minisign_signature reads the four lines of the format: comment, signature, trusted
 * comment, global signature. verify_file_signature first checks that the signature names the key's
 * id, then that the Ed25519 signature covers the file's message, then that the global signature
 * covers the signature followed by the trusted comment. The file's message is either the whole
 * file or its BLAKE2b digest, depending on the signature's algorithm letters. The trusted comment
 * is returned only once all three checks pass.
 */
#include "minisign_signature.h"

#include <sodium.h>

#include <algorithm>
#include <fstream>
#include <vector>

#include "minisign_text.h"
#include "update_error.h"

namespace tolvane::update {
namespace {

constexpr std::string_view kTrusted = "trusted comment: ";
// The whole-file form keeps the file in memory; packages larger than this
// must be signed prehashed.
constexpr std::uintmax_t kLegacyLimit = 256u << 20;

std::vector<unsigned char> file_message(const std::filesystem::path& file, bool prehashed) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw UpdateError("paquet illisible : " + file.string());
  std::vector<unsigned char> message;
  std::vector<char> buffer(1 << 16);
  if (prehashed) {
    crypto_generichash_state state;
    // An unkeyed BLAKE2b hash with the longest output libsodium offers (64 bytes), which is the
    // digest the prehashed form signs.
    crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
    // The read fails on the last, shorter block but still counts its bytes in gcount, so that
    // block is hashed too; the next read counts 0 bytes and ends the loop.
    while (in.read(buffer.data(), buffer.size()) || in.gcount() > 0) {
      crypto_generichash_update(&state, reinterpret_cast<unsigned char*>(buffer.data()), in.gcount());
    }
    message.resize(crypto_generichash_BYTES_MAX);
    crypto_generichash_final(&state, message.data(), message.size());
  } else {
    if (std::filesystem::file_size(file) > kLegacyLimit) {
      throw UpdateError("signature : paquet trop grand pour une signature non préhachée");
    }
    while (in.read(buffer.data(), buffer.size()) || in.gcount() > 0) {
      message.insert(message.end(), buffer.begin(), buffer.begin() + in.gcount());
    }
  }
  // bad() is set only by a real read error, not by reaching the end of the file, which every read
  // loop ends with.
  if (in.bad()) throw UpdateError("paquet illisible : " + file.string());
  return message;
}

}  // namespace

MinisignSignature parse_minisign_signature(std::string_view text) {
  std::vector<std::string> lines = split_lines(unwrap_minisign_text(text));
  // Lines after the fourth are ignored, and both comment lines must begin with their exact
  // prefixes.
  if (lines.size() < 4 || lines[0].rfind("untrusted comment:", 0) != 0 || lines[2].rfind(kTrusted, 0) != 0) {
    throw UpdateError("signature : ce n'est pas une signature minisign");
  }
  std::vector<unsigned char> bytes = decode_base64(lines[1], "signature");
  // 74 bytes: the two algorithm letters, the 8-byte key id, then the 64-byte signature; "Ed" means
  // the whole file is signed and "ED" means its digest.
  if (bytes.size() != 74 || bytes[0] != 'E' || (bytes[1] != 'd' && bytes[1] != 'D')) {
    throw UpdateError("signature : algorithme inconnu");
  }
  std::vector<unsigned char> global = decode_base64(lines[3], "signature du commentaire");
  if (global.size() != 64) throw UpdateError("signature du commentaire : longueur invalide");

  MinisignSignature signature;
  signature.prehashed = bytes[1] == 'D';
  std::copy_n(bytes.begin() + 2, 8, signature.key_id.begin());
  std::copy_n(bytes.begin() + 10, 64, signature.signature.begin());
  signature.trusted_comment = lines[2].substr(kTrusted.size());
  std::copy_n(global.begin(), 64, signature.global_signature.begin());
  return signature;
}

std::string verify_file_signature(const std::filesystem::path& file, const MinisignSignature& signature,
                                  const MinisignKey& key) {
  ensure_sodium();
  // The id is compared before the file is read, so a signature made with another key fails without
  // hashing a large package.
  if (signature.key_id != key.key_id) {
    throw UpdateError("signature faite avec une autre clé (" + key_id_hex(signature.key_id) + " au lieu de " +
                      key_id_hex(key.key_id) + ")");
  }
  std::vector<unsigned char> message = file_message(file, signature.prehashed);
  if (crypto_sign_verify_detached(signature.signature.data(), message.data(), message.size(),
                                  key.public_key.data()) != 0) {
    throw UpdateError("signature invalide : le paquet n'est pas celui que l'éditeur a signé");
  }
  // The global message is the 64 signature bytes followed by the trusted comment's bytes, so
  // changing either one breaks it.
  std::vector<unsigned char> global(signature.signature.begin(), signature.signature.end());
  global.insert(global.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
  if (crypto_sign_verify_detached(signature.global_signature.data(), global.data(), global.size(),
                                  key.public_key.data()) != 0) {
    throw UpdateError("signature invalide : commentaire de confiance modifié");
  }
  return signature.trusted_comment;
}

}  // namespace tolvane::update
