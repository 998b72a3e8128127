/*
 * Sizes a node tree top-down for a given width: measure records the width it is handed, wraps
 * text, and passes columns and rows to helpers. Those helpers measure each child and set its
 * offsets inside the parent's content box. Columns stack their children and add up their heights.
 * Rows first fix each child's width from an explicit width, a weight share or intrinsic_width,
 * then measure the children and align them vertically. intrinsic_width walks the same tree without
 * wrapping, and rows use it for children that have neither a width nor a weight.
 */
#include "layout/measure.h"

#include <algorithm>

#include "layout/text_wrap.h"

namespace tolvane::engine::layout {

namespace {

double horizontal(const Edges& e) { return e.left + e.right; }
// Only the top and bottom carry borders, so horizontal extents count padding alone, while vertical
// extents add both border widths.
double vertical(const Node& n) { return n.padding.top + n.padding.bottom + n.border_top.width + n.border_bottom.width; }

void measure_column(Node& n) {
  double inner = std::max(0.0, n.measured_width - horizontal(n.padding));
  double y = n.border_top.width + n.padding.top;
  for (Node& c : n.children) {
    double avail = std::max(0.0, inner - horizontal(c.margin));
    // A child's own width is capped by the room left after its margins.
    measure(c, c.width ? std::min(*c.width, avail) : avail);
    double x = c.margin.left;
    if (c.align_self == Align::Right) x = inner - c.margin.right - c.measured_width;
    if (c.align_self == Align::Center) x = (inner - c.measured_width) / 2;
    c.x_offset = n.padding.left + x;
    // Adjacent margins add up rather than collapse: one child's bottom margin and the next child's
    // top margin both advance y.
    y += c.margin.top;
    c.y_offset = y;
    y += c.measured_height + c.margin.bottom;
  }
  n.measured_height = std::max(n.min_height, y + n.padding.bottom + n.border_bottom.width);
}

void measure_row(Node& n) {
  double inner = std::max(0.0, n.measured_width - horizontal(n.padding));
  std::size_t count = n.children.size();
  if (count == 0) {
    n.measured_height = std::max(n.min_height, vertical(n));
    return;
  }
  std::vector<double> widths(count, 0);
  // Gaps and margins count as used from the start; weighted children are skipped here and take no
  // width until the free space is known.
  double used = n.gap * static_cast<double>(count - 1), weights = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const Node& c = n.children[i];
    used += horizontal(c.margin);
    if (c.width) {
      widths[i] = *c.width;
    } else if (c.weight > 0) {
      weights += c.weight;
      continue;
    } else {
      widths[i] = intrinsic_width(c);
    }
    used += widths[i];
  }
  double free = inner - used;
  double gap = n.gap;
  // Free space is shared only when some child has a weight, and a negative free counts as zero, so
  // weighted children then get zero width. E.g. inner 500, one fixed 100 and two gaps of 20 leave
  // 360; weights 1 and 3 give 90 and 270.
  if (weights > 0) {
    for (std::size_t i = 0; i < count; ++i)
      if (!n.children[i].width && n.children[i].weight > 0)
        widths[i] = std::max(0.0, free) * n.children[i].weight / weights;
  } else if (free < 0) {
    // Too wide: the widest flexible child gives way and wraps.
    std::size_t widest = count;
    for (std::size_t i = 0; i < count; ++i)
      if (!n.children[i].width && (widest == count || widths[i] > widths[widest])) widest = i;
    // Only the widest child without an explicit width shrinks, by the whole overflow and not below
    // zero; if every child has a width, the row stays too wide.
    if (widest < count) widths[widest] = std::max(0.0, widths[widest] + free);
  } else if (n.justify == Justify::SpaceBetween && count > 1) {
    // Space-between widens each gap by an equal share of the leftover width.
    gap += free / static_cast<double>(count - 1);
  }
  double x = n.padding.left, content = 0;
  for (std::size_t i = 0; i < count; ++i) {
    Node& c = n.children[i];
    measure(c, widths[i]);
    c.x_offset = x + c.margin.left;
    x += horizontal(c.margin) + c.measured_width + gap;
    content = std::max(content, c.margin.top + c.measured_height + c.margin.bottom);
  }
  double top = n.border_top.width + n.padding.top;
  double height = std::max(n.min_height, content + vertical(n));
  double box = height - vertical(n);
  // Stretching runs before centring, so a stretched column fills the box and gets no slack; only
  // column children stretch.
  for (Node& c : n.children) {
    if (n.align_items == VAlign::Stretch && c.kind == Kind::Column)
      c.measured_height = std::max(c.measured_height, box - c.margin.top - c.margin.bottom);
    // Slack is clamped at zero, so a child taller than the box stays at the top.
    double slack = n.align_items == VAlign::Center ? (box - c.margin.top - c.measured_height - c.margin.bottom) / 2 : 0;
    c.y_offset = top + c.margin.top + std::max(0.0, slack);
  }
  n.measured_height = height;
}

}  // namespace

double intrinsic_width(const Node& n) {
  // An explicit width is returned as it is, before any padding is added; borders never add width.
  if (n.width) return *n.width;
  double pad = horizontal(n.padding);
  switch (n.kind) {
    case Kind::Text:
      return natural_width(n.text) + pad;
    case Kind::Image:
      return n.image_w + pad;
    case Kind::Space:
      return pad;
    case Kind::Column: {
      double w = 0;
      for (const Node& c : n.children) w = std::max(w, intrinsic_width(c) + horizontal(c.margin));
      return w + pad;
    }
    case Kind::Row: {
      double w = n.children.empty() ? 0 : n.gap * static_cast<double>(n.children.size() - 1);
      for (const Node& c : n.children) w += intrinsic_width(c) + horizontal(c.margin);
      return w + pad;
    }
  }
  return pad;
}

void measure(Node& n, double outer_width) {
  n.measured_width = outer_width;
  switch (n.kind) {
    case Kind::Text: {
      double inner = std::max(0.0, outer_width - horizontal(n.padding));
      // Lines wrap to the width inside the padding; an empty paragraph gives no lines and so a
      // height of padding and borders only.
      n.lines = wrap(n.text, inner);
      n.measured_height =
          std::max(n.min_height, static_cast<double>(n.lines.size()) * line_advance(n.text) + vertical(n));
      break;
    }
    case Kind::Image:
      n.measured_height = std::max(n.min_height, n.image_h + vertical(n));
      break;
    case Kind::Space:
      // A space's height is its min_height alone; padding and borders are not added.
      n.measured_height = n.min_height;
      break;
    case Kind::Column:
      measure_column(n);
      break;
    case Kind::Row:
      measure_row(n);
      break;
  }
}

}  // namespace tolvane::engine::layout
