/*
 * Turns six-hex-digit colour text into a Color. parse_hex_color reports bad text as an empty
 * optional, and hex turns that into an exception for colours written in the code.
 */
#include "pdf/color.h"

#include <stdexcept>
#include <string>

namespace tolvane::engine::pdf {

namespace {
// Value of one hexadecimal digit in either case, or -1 for any other character.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

std::optional<Color> parse_hex_color(std::string_view text) {
  // Only one leading '#' is removed, so "##1e293b" fails the length test.
  if (!text.empty() && text.front() == '#') text.remove_prefix(1);
  if (text.size() != 6) return std::nullopt;
  int v[6];
  for (int i = 0; i < 6; ++i)
    if ((v[i] = hex_digit(text[i])) < 0) return std::nullopt;
  // Each channel is two digits, high digit first: "1e" gives 1*16+14 = 30.
  return Color{static_cast<std::uint8_t>(v[0] * 16 + v[1]), static_cast<std::uint8_t>(v[2] * 16 + v[3]),
               static_cast<std::uint8_t>(v[4] * 16 + v[5])};
}

Color hex(std::string_view text) {
  auto c = parse_hex_color(text);
  if (!c) throw std::invalid_argument("invalid colour " + std::string(text));
  return *c;
}

}  // namespace tolvane::engine::pdf
