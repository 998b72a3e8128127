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

  // PNG, WebP (with or without transparency) or JPEG bytes; nothing when the
  // bytes are of another kind (SVG among them) or cannot be read.
  std::optional<int> add_image(std::string_view bytes);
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
