// What a laid-out page holds, in drawing order. Coordinates are points from
// the top-left corner of the page, y growing downwards.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "pdf/color.h"
#include "pdf/fonts.h"

namespace tolvane::engine::pdf {

struct FillRect {
  double x = 0, y = 0, w = 0, h = 0;
  Color color;
  std::uint8_t alpha = 255;
  double radius = 0;
  bool round_top = true;
  bool round_bottom = true;
};

struct TextRun {
  double x = 0, baseline = 0;
  Font font = Font::Regular;
  double size = 9;
  Color color;
  double char_space = 0;
  std::string bytes;  // in the face's encoding
};

struct DrawImage {
  int image = -1;  // index returned by PdfWriter::add_image
  double x = 0, y = 0, w = 0, h = 0;
};

using PageOp = std::variant<FillRect, TextRun, DrawImage>;

struct PageOps {
  std::vector<PageOp> ops;
};

}  // namespace tolvane::engine::pdf
