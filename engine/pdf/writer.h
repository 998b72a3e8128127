// PDF writing over libharu: A4 pages of drawing operations, the standard
// faces (never embedded), images, compressed streams, document information.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/page_ops.h"

namespace tolvane::engine::pdf {

inline constexpr double kA4Width = 595.28;
inline constexpr double kA4Height = 841.89;

struct ImageSize {
  double width = 0, height = 0;  // pixels
};

class PdfWriter {
 public:
  PdfWriter();
  ~PdfWriter();
  PdfWriter(const PdfWriter&) = delete;
  PdfWriter& operator=(const PdfWriter&) = delete;

  // PNG, JPEG, WebP or SVG bytes, decoded with limits (pdf/raster.h) and
  // drawn at most 1200 pixels on the long side; nothing when they cannot be
  // read, image_problem() then saying why.
  std::optional<int> add_image(std::string_view bytes);
  const std::string& image_problem() const;
  ImageSize image_size(int image) const;

  // UTF-8 texts.
  void set_info(std::string_view title, std::string_view author);

  // Draws every page and returns the file. Throws std::runtime_error when
  // libharu fails.
  std::vector<std::uint8_t> write(const std::vector<PageOps>& pages);

  struct State;  // libharu handles; defined in writer.cpp

 private:
  std::unique_ptr<State> s_;
};

}  // namespace tolvane::engine::pdf
