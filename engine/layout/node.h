// The box tree documents are composed of: columns and rows of boxes with
// padding, margins, backgrounds, rules and rounded corners, holding wrapped
// text and images. Measuring (measure.h) fills the computed fields; the flow
// (flow.h) places the tree over pages.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pdf/color.h"
#include "pdf/fonts.h"

namespace tolvane::engine::layout {

using pdf::Color;
using pdf::Font;

struct Edges {
  double top = 0, right = 0, bottom = 0, left = 0;
  static Edges all(double v) { return {v, v, v, v}; }
  static Edges vh(double vertical, double horizontal) { return {vertical, horizontal, vertical, horizontal}; }
};

// A piece of text in one face, already encoded for it.
struct Run {
  std::string bytes;
  Font font = Font::Regular;
  bool underline = false;
  bool highlight = false;
};

enum class Align : std::uint8_t { Left, Center, Right };

struct Paragraph {
  std::vector<Run> runs;  // "\n" inside a run's bytes breaks the line
  double size = 9;
  double line_height = 0;  // factor of the size; 0: the face's natural height
  double char_space = 0;
  Color color;
  Color highlight_color{0xfe, 0xf0, 0x8a};
  Align align = Align::Left;
};

// One laid-out line: pieces of runs with their x offsets.
struct LinePiece {
  std::size_t run = 0;
  std::string bytes;
  double x = 0;
  double width = 0;
};
struct TextLine {
  std::vector<LinePiece> pieces;
  double width = 0;
};

struct Rule {
  double width = 0;
  Color color;
};

enum class Kind : std::uint8_t { Column, Row, Text, Image, Space };
enum class Justify : std::uint8_t { Start, SpaceBetween };
// Stretch: columns take the row's full height (equal boxes side by side).
enum class VAlign : std::uint8_t { Top, Center, Stretch };

struct Node {
  Kind kind = Kind::Column;
  std::vector<Node> children;

  // Sizing.
  std::optional<double> width;  // outer width, margins excluded
  double weight = 0;            // in a row: share of the free width
  double min_height = 0;
  Align align_self = Align::Left;  // in a column, for a node narrower than it

  Edges margin;
  Edges padding;
  Rule border_top, border_bottom;
  std::optional<Color> background;
  std::uint8_t alpha = 255;
  double radius = 0;
  bool round_bottom = true;  // false: only the top corners are rounded

  // Rows.
  double gap = 0;
  Justify justify = Justify::Start;
  VAlign align_items = VAlign::Top;

  // A column that must move whole to the next page rather than split.
  bool keep_together = false;
  // Never the last thing on a page (a title) / never the first thing on a
  // page without at least the end of what precedes it (totals, signature).
  bool keep_with_next = false;
  bool keep_with_previous = false;
  // A column whose first child (a table header) starts every page it
  // continues on.
  bool repeat_first = false;

  Paragraph text;                  // Kind::Text
  int image = -1;                  // Kind::Image
  double image_w = 0, image_h = 0;  // Kind::Image, drawn size

  // Computed by measure().
  double measured_width = 0;   // outer width, margins excluded
  double measured_height = 0;  // outer height, margins excluded
  double x_offset = 0, y_offset = 0;  // position inside the parent's content box
  std::vector<TextLine> lines;        // Kind::Text
};

// Constructors of the common shapes.
Node column(std::vector<Node> children = {});
Node row(std::vector<Node> children = {});
Node text(Paragraph p);
Node space(double height);

}  // namespace tolvane::engine::layout
