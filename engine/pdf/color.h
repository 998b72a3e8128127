// RGB colours as the documents name them ("#1e293b").
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tolvane::engine::pdf {

struct Color {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Color&, const Color&) = default;
};

// "#rrggbb" or "rrggbb", any case; nothing for other text.
std::optional<Color> parse_hex_color(std::string_view text);

// For colours written in the code: an invalid literal is a programming error.
Color hex(std::string_view text);

}  // namespace tolvane::engine::pdf
