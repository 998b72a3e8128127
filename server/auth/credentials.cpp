/*
 * Normalizes and checks e-mail addresses and counts UTF-8 code points for password length.
 * Character classes are written out by hand as ASCII tests, so the results never depend on the
 * locale.
 */
#include "auth/credentials.h"


namespace tolvane::server::auth {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool is_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool valid_local_part(std::string_view local) {
  if (local.empty() || local.size() > 64 || local.front() == '.' || local.back() == '.') return false;
  // A string_view, not strchr: strchr finds the terminator and took NUL for a special.
  constexpr std::string_view specials = "!#$%&'*+/=?^_`{|}~-.";
  char previous = 0;
  for (char c : local) {
    if (!is_alnum(c) && specials.find(c) == std::string_view::npos) return false;
    if (c == '.' && previous == '.') return false;
    previous = c;
  }
  return true;
}

// Walks the dot-separated labels. Each label must be 1 to 63 letters, digits or hyphens, with no
// hyphen at either end. There must be at least two labels, and the last must have two or more
// characters and no digit, so "a@b" and "x.12" fail.
bool valid_domain(std::string_view domain) {
  if (domain.empty() || domain.size() > 253) return false;
  std::size_t labels = 0;
  std::string_view last;
  while (true) {
    auto dot = domain.find('.');
    std::string_view label = domain.substr(0, dot);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    for (char c : label)
      if (!is_alnum(c) && c != '-') return false;
    ++labels;
    last = label;
    if (dot == std::string_view::npos) break;
    domain.remove_prefix(dot + 1);
  }
  if (labels < 2 || last.size() < 2) return false;
  for (char c : last)
    if (c >= '0' && c <= '9') return false;
  return true;
}

}  // namespace

// Only ASCII letters are lowered; bytes of non-ASCII characters pass through unchanged.
std::string normalize_email(std::string_view raw) {
  while (!raw.empty() && is_space(raw.front())) raw.remove_prefix(1);
  while (!raw.empty() && is_space(raw.back())) raw.remove_suffix(1);
  std::string out(raw);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool is_valid_email(std::string_view email) {
  if (email.size() > 254) return false;
  auto at = email.find('@');
  // Exactly one '@' is allowed: a second one after the first rejects the address.
  if (at == std::string_view::npos || email.find('@', at + 1) != std::string_view::npos) return false;
  return valid_local_part(email.substr(0, at)) && valid_domain(email.substr(at + 1));
}

std::size_t utf8_length(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size(); ++n) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // The lead byte decides the length: 110xxxxx gives 2 bytes, 1110xxxx gives 3, 11110xxx gives
    // 4. Anything else, including a stray continuation byte, counts as one.
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : (c >> 3) == 0x1e ? 4 : 1;
    // A sequence cut short by the end of text, or one with a byte that is not 10xxxxxx, counts
    // only its first byte. For example, a lone two-byte lead byte counts 1, and its next byte is
    // counted on its own.
    if (i + len > text.size()) len = 1;
    for (std::size_t k = 1; k < len; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xc0) != 0x80) len = 1;
    i += len;
  }
  return n;
}

}  // namespace tolvane::server::auth
