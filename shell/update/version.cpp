#include "version.h"

#include <cstddef>
#include <string>

namespace tolvane::update {
namespace {

// One part as a number kept as its digits (leading zeros dropped), so that
// long parts compare without overflow.
std::string part_value(std::string_view part) {
  if (part.empty()) return "";
  for (char c : part) {
    if (c < '0' || c > '9') return "";
  }
  std::size_t first = part.find_first_not_of('0');
  return first == std::string_view::npos ? "" : std::string(part.substr(first));
}

int compare_parts(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Next part of `text` from `pos`, advancing past its dot.
std::string_view next_part(std::string_view text, std::size_t& pos) {
  if (pos > text.size()) return {};
  std::size_t dot = text.find('.', pos);
  std::size_t end = dot == std::string_view::npos ? text.size() : dot;
  std::string_view part = text.substr(pos, end - pos);
  pos = end + 1;
  return part;
}

}  // namespace

int compare_versions(std::string_view a, std::string_view b) {
  std::size_t pa = 0, pb = 0;
  while (pa <= a.size() || pb <= b.size()) {
    int c = compare_parts(part_value(next_part(a, pa)), part_value(next_part(b, pb)));
    if (c != 0) return c;
  }
  return 0;
}

bool is_plain_version(std::string_view version) {
  if (version.empty() || version.size() > 32) return false;
  bool digit_before = false;
  for (char c : version) {
    if (c >= '0' && c <= '9') {
      digit_before = true;
    } else if (c == '.' && digit_before) {
      digit_before = false;
    } else {
      return false;
    }
  }
  return digit_before;
}

}  // namespace tolvane::update
