/*
 * Decides where a browser may be sent back and encodes form values. origin_of cuts an absolute
 * address down to its lower-cased scheme and authority. redirect_target compares that origin with
 * the origins of the public URL and of each allowed origin, falling back to the public origin plus
 * "/".
 */
#include "auth/redirects.h"

namespace tolvane::server::auth {

std::string origin_of(std::string_view url) {
  auto scheme = url.find("://");
  // A scheme of zero length, as in "://x", is not an absolute address.
  if (scheme == std::string_view::npos || scheme == 0) return {};
  auto end = url.find_first_of("/?#", scheme + 3);
  std::string_view origin = url.substr(0, end);
  if (origin.size() == scheme + 3) return {};
  std::string out(origin);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string redirect_target(std::string_view redirect_to, const config::Settings& settings) {
  const std::string fallback = settings.public_origin() + "/";
  // Browsers read backslashes, blanks and controls in ways our origin test
  // does not; such an address is never needed, so it is never followed.
  for (unsigned char c : redirect_to)
    if (c <= 0x20 || c == '\\' || c >= 0x7f) return fallback;
  std::string origin = origin_of(redirect_to);
  if (origin.empty() || origin.find('@') != std::string::npos) return fallback;
  bool allowed = origin == origin_of(settings.public_origin());
  for (const auto& o : settings.allowed_origins) allowed = allowed || origin == origin_of(o);
  if (!allowed) return fallback;
  return std::string(redirect_to.substr(0, redirect_to.find('#')));
}

std::string form_encode(std::string_view in) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : in) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      // Works byte by byte, so a UTF-8 'é' becomes "%C3%A9".
      out += {'%', hex[c >> 4], hex[c & 15]};
    }
  }
  return out;
}

}  // namespace tolvane::server::auth
