/*
 * Text handling shared by minisign keys and signatures. unwrap_minisign_text trims the text and,
 * if it is one unbroken word, tries to read it as a Base64-encoded file. split_lines then cuts the
 * text into lines, and decode_base64 decodes single fields, setting up libsodium before any use.
 */
#include "minisign_text.h"

#include <sodium.h>

#include "update_error.h"

namespace tolvane::update {
namespace {

std::string_view trim(std::string_view text) {
  const char* blanks = " \t\r\n";
  std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  // With no non-blank character the text is empty, and the find_last_not_of result is used only
  // when a first one exists.
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

constexpr std::string_view kUntrusted = "untrusted comment:";

}  // namespace

void ensure_sodium() {
  // sodium_init returns 1 when it has already run, so only a negative result, a failure, is
  // refused, and calling it again is harmless.
  if (sodium_init() < 0) throw UpdateError("libsodium ne peut pas démarrer");
}

std::vector<unsigned char> decode_base64(std::string_view text, const char* what) {
  ensure_sodium();
  // Room for every 4 characters' 3 bytes plus slack: 152 characters give 114 + 3 = 117 bytes.
  std::vector<unsigned char> bytes(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    throw UpdateError(std::string(what) + " : Base64 invalide");
  }
  bytes.resize(length);
  return bytes;
}

std::string unwrap_minisign_text(std::string_view text) {
  std::string_view trimmed = trim(text);
  if (trimmed.substr(0, kUntrusted.size()) == kUntrusted) return std::string(trimmed);
  // One line of Base64: either the whole file encoded, or a bare key line.
  if (trimmed.find_first_of(" \t\r\n") == std::string_view::npos && !trimmed.empty()) {
    try {
      std::vector<unsigned char> bytes = decode_base64(trimmed, "texte minisign");
      std::string decoded(bytes.begin(), bytes.end());
      std::string_view inner = trim(decoded);
      // A bare key line is also Base64, but it decodes to key bytes rather than a file, so it
      // falls through and is returned as it stands.
      if (inner.substr(0, kUntrusted.size()) == kUntrusted) return std::string(inner);
    } catch (const UpdateError&) {
      // Not Base64 of a file: the caller reads it as it stands.
    }
  }
  return std::string(trimmed);
}

std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    // A final "\n" adds no empty last line: "a\nb\n" gives {"a", "b"}, while empty lines in the
    // middle are kept.
    pos = end + 1;
  }
  return lines;
}

}  // namespace tolvane::update
