// Colours and text helpers of the quote and invoice layouts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "documents/rich_text.h"
#include "layout/node.h"

namespace tolvane::engine::documents {

using layout::Align;
using layout::Color;
using layout::Edges;
using layout::Node;
using layout::Paragraph;

namespace colors {
inline constexpr Color text{0x1e, 0x29, 0x3b};
inline constexpr Color muted{0x64, 0x74, 0x8b};
inline constexpr Color light{0xf1, 0xf5, 0xf9};
inline constexpr Color rule{0xe2, 0xe8, 0xf0};
inline constexpr Color table_header{0x1e, 0x29, 0x3b};
inline constexpr Color band_text{0xe0, 0xe7, 0xff};
inline constexpr Color highlight{0xfe, 0xf0, 0x8a};
inline constexpr Color note_background{0xff, 0xf7, 0xed};
inline constexpr Color note_text{0x92, 0x40, 0x0e};
inline constexpr Color blue{0x25, 0x63, 0xeb};
inline constexpr Color white{0xff, 0xff, 0xff};
}  // namespace colors

struct TextStyle {
  double size = 9;
  Color color = colors::text;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool highlight = false;
  double line_height = 0;
  Align align = Align::Left;
  double char_space = 0;
};

// Helvetica, Helvetica-Bold, Helvetica-Oblique or Helvetica-BoldOblique.
layout::Font face(bool bold, bool italic);

Paragraph paragraph(const TextStyle& s);
// Repairs the UTF-8 text and appends it in the style's emphasis plus the
// run's own.
void append_text(Paragraph& p, std::string_view utf8, const TextStyle& s, const StyledRun& extra = {});

// A text block: "\n" separates lines.
Node text_node(std::string_view utf8, const TextStyle& s);
Node lines_node(const std::vector<std::string>& lines, const TextStyle& s);

// Upper case of French text (accented letters included).
std::string upper(std::string_view utf8);

}  // namespace tolvane::engine::documents
