// Untrusted pictures (PNG, JPEG, WebP, SVG) decoded into 8-bit RGB or RGBA
// pixels. Sizes are checked from the header before any pixel is decoded, and
// no input, however broken, throws, aborts or allocates past the limits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::engine::pdf {

enum class ImageFormat { unknown, png, jpeg, webp, svg };

// From the first bytes; SVG from an XML or <svg opening.
ImageFormat sniff_image(std::string_view bytes);

struct ImageLimits {
  std::uint32_t max_side = 4000;          // width and height, pixels
  std::uint64_t max_pixels = 16'000'000;  // width × height
  std::size_t max_bytes = 5 * 1024 * 1024;
  std::uint32_t svg_long_side = 1200;  // vectors are drawn at this size
  int max_jpeg_scans = 100;            // progressive JPEG passes
};

struct Raster {
  std::uint32_t width = 0, height = 0;
  bool alpha = false;                // RGBA when set, RGB otherwise
  std::vector<std::uint8_t> pixels;  // rows top to bottom, no padding
  ImageFormat source = ImageFormat::unknown;
  bool photo = false;       // from a lossy format (JPEG, lossy WebP)
  bool plain_jpeg = false;  // a grey or YCbCr JPEG a PDF may carry as it is
};

// The picture, or why it was refused (a French sentence for the user).
struct Decoded {
  std::optional<Raster> raster;
  std::string refusal;
};

Decoded decode_image(std::string_view bytes, const ImageLimits& limits = {});

// The same picture with its long side at most `long_side` (area average);
// unchanged when it is already that small.
Raster fit_within(Raster r, std::uint32_t long_side);

// True when every pixel is fully opaque (or there is no alpha at all).
bool is_opaque(const Raster& r);

}  // namespace tolvane::engine::pdf
