/*
 * Turns measured nodes into page operations. draw walks the tree depth first and emits each box's
 * decoration before its content, so the content paints over it. Text nodes are drawn through
 * draw_lines, and containers recurse at each child's offset. Flow calls draw_decoration and
 * draw_lines on their own to draw the pieces of a box that spans pages.
 */
#include "layout/draw.h"

#include "layout/text_wrap.h"

namespace tolvane::engine::layout {

void draw_decoration(const Node& n, double x, double y, double height, bool first, bool last, Ops& out) {
  double w = n.measured_width;
  if (n.background) {
    // The background covers the full height; the rules that follow are painted inside it, over its
    // top and bottom edges.
    pdf::FillRect r{x, y, w, height, *n.background, n.alpha, n.radius, true, n.round_bottom};
    out.emplace_back(r);
  }
  if (first && n.border_top.width > 0) out.emplace_back(pdf::FillRect{x, y, w, n.border_top.width, n.border_top.color});
  if (last && n.border_bottom.width > 0)
    out.emplace_back(pdf::FillRect{x, y + height - n.border_bottom.width, w, n.border_bottom.width, n.border_bottom.color});
}

void draw_lines(const Node& n, double x, double y, std::size_t from, std::size_t to, Ops& out) {
  const Paragraph& p = n.text;
  double inner = n.measured_width - n.padding.left - n.padding.right;
  double advance = line_advance(p), base = baseline_offset(p);
  double left = x + n.padding.left;
  for (std::size_t i = from; i < to && i < n.lines.size(); ++i, y += advance) {
    const TextLine& line = n.lines[i];
    double shift = p.align == Align::Right ? inner - line.width : p.align == Align::Center ? (inner - line.width) / 2 : 0;
    for (const LinePiece& piece : line.pieces) {
      const Run& run = p.runs[piece.run];
      double px = left + shift + piece.x;
      // The highlight is emitted before the text so that the text stays visible on top of it.
      if (run.highlight) out.emplace_back(pdf::FillRect{px, y, piece.width, advance, p.highlight_color});
      out.emplace_back(pdf::TextRun{px, y + base, run.font, p.size, p.color, p.char_space, piece.bytes});
      if (run.underline)
        out.emplace_back(pdf::FillRect{px, y + base + 0.1 * p.size, piece.width, 0.05 * p.size, p.color});
    }
  }
}

void draw(const Node& n, double x, double y, Ops& out) {
  draw_decoration(n, x, y, n.measured_height, true, true, out);
  switch (n.kind) {
    case Kind::Text:
      // Lines start below the top border and padding; the bottom padding and border are already
      // included in measured_height.
      draw_lines(n, x, y + n.border_top.width + n.padding.top, 0, n.lines.size(), out);
      break;
    case Kind::Image:
      // A negative image index draws nothing, but the decoration above is still drawn.
      if (n.image >= 0)
        out.emplace_back(pdf::DrawImage{n.image, x + n.padding.left, y + n.border_top.width + n.padding.top, n.image_w,
                                        n.image_h});
      break;
    case Kind::Column:
    case Kind::Row:
      for (const Node& c : n.children) draw(c, x + c.x_offset, y + c.y_offset, out);
      break;
    case Kind::Space:
      break;
  }
}

}  // namespace tolvane::engine::layout
