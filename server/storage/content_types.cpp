/*
 * Decides the Content-Type each stored object keeps and which stored types must not be opened as a
 * page. stored_content_type keeps the trimmed declared type only when well_formed passes and its
 * bare type is not application/octet-stream. Otherwise it tries the leading bytes through
 * from_magic, then the extension through from_extension, and ends at application/octet-stream.
 * media_type gives the lowercase type without parameters, which well_formed and the callers of
 * is_active_type compare.
 */
#include "storage/content_types.h"

#include <algorithm>
#include <cctype>
#include <iterator>

namespace tolvane::server::storage {

namespace {

constexpr std::string_view kUnknown = "application/octet-stream";

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The value must be 1 to 255 bytes of printable ASCII, so it can go back out as a header. The bare
// type then needs text on both sides of its slash and only letters, digits and the listed
// punctuation. "text/" fails, and "Text/Plain; charset=utf-8" passes because its parameters are
// cut off before the character check.
bool well_formed(std::string_view given) {
  if (given.empty() || given.size() > 255) return false;
  for (char ch : given) {
    auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c > 0x7e) return false;
  }
  std::string type = media_type(given);
  auto slash = type.find('/');
  if (slash == 0 || slash == std::string::npos || slash + 1 == type.size()) return false;
  return std::all_of(type.begin(), type.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || std::string_view("/!#$&^_.+-").find(c) != std::string_view::npos;
  });
}

// An empty view means no signature matched. WebP needs both RIFF at the start and WEBP at offset
// 8.
std::string_view from_magic(std::string_view b) {
  auto starts = [&](std::string_view m) { return b.substr(0, m.size()) == m; };
  if (starts("\x89PNG\r\n\x1a\n")) return "image/png";
  if (starts("\xff\xd8\xff")) return "image/jpeg";
  if (starts("GIF87a") || starts("GIF89a")) return "image/gif";
  if (starts("RIFF") && b.substr(8, 4) == "WEBP") return "image/webp";
  if (starts("%PDF-")) return "application/pdf";
  return {};
}

// Only types the application stores; anything else stays unknown.
std::string_view from_extension(std::string_view name) {
  struct Entry {
    std::string_view ext, type;
  };
  static constexpr Entry kTypes[] = {
      {"png", "image/png"},  {"jpg", "image/jpeg"},   {"jpeg", "image/jpeg"},      {"gif", "image/gif"},
      {"webp", "image/webp"}, {"svg", "image/svg+xml"}, {"ico", "image/x-icon"},    {"pdf", "application/pdf"},
  };
  // With no slash, rfind gives npos and npos + 1 wraps to 0, so the whole name is the leaf.
  // "u1/Logo.PNG" gives extension "png" and image/png.
  std::string_view leaf = name.substr(name.rfind('/') + 1);
  auto dot = leaf.rfind('.');
  if (dot == std::string_view::npos) return {};
  std::string ext(leaf.substr(dot + 1));
  for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const auto& e : kTypes) {
    if (e.ext == ext) return e.type;
  }
  return {};
}

}  // namespace

std::string media_type(std::string_view content_type) {
  std::string out(trim(content_type.substr(0, content_type.find(';'))));
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string stored_content_type(std::string_view declared, std::string_view bytes, std::string_view name) {
  declared = trim(declared);
  // The declared string is returned with its parameters as sent. "application/octet-stream; x=1"
  // counts as no type, since only its bare type is compared.
  if (well_formed(declared) && media_type(declared) != kUnknown) return std::string(declared);
  if (auto t = from_magic(bytes); !t.empty()) return std::string(t);
  if (auto t = from_extension(name); !t.empty()) return std::string(t);
  return std::string(kUnknown);
}

bool is_active_type(std::string_view media) {
  static constexpr std::string_view kActive[] = {
      "text/html",       "application/xhtml+xml", "image/svg+xml",          "text/xml",
      "application/xml", "text/javascript",       "application/javascript", "application/ecmascript",
      "text/ecmascript", "application/x-javascript"};
  if (std::find(std::begin(kActive), std::end(kActive), media) != std::end(kActive)) return true;
  // Any "+xml" suffix counts too, such as application/atom+xml. The size test keeps a bare "+xml"
  // out.
  return media.size() > 4 && media.substr(media.size() - 4) == "+xml";
}

}  // namespace tolvane::server::storage
