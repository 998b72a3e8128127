// Logos are made safe once, when they are sent: decoded with limits, scaled
// down to print size and stored as our own PNG (JPEG for photographs),
// 8-bit RGB or RGBA. The raw bytes are never kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tolvane::server::storage {

inline constexpr std::uint32_t kLogoLongSide = 1200;  // pixels: 10 cm at 300 dpi

struct NormalisedLogo {
  bool ok = false;
  std::string bytes;         // the picture to store
  std::string content_type;  // image/png or image/jpeg
  std::string refusal;       // why not, in French, when !ok
  bool busy = false;         // refused for want of a free SVG slot: try again later
};

class SvgRasteriser;

// SVG files are checked here, then drawn by `svg` in a child process with
// limits; without one (tests, fuzzing) they are drawn in this process.
NormalisedLogo normalise_logo(std::string_view bytes, std::size_t max_bytes, SvgRasteriser* svg = nullptr);

}  // namespace tolvane::server::storage
