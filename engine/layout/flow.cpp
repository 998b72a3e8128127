#include "layout/flow.h"

#include <algorithm>
#include <cmath>

#include "layout/measure.h"
#include "layout/text_wrap.h"

namespace tolvane::engine::layout {

namespace {
constexpr double kEpsilon = 1e-6;
double bottom_of(const Node& n) { return n.padding.bottom + n.border_bottom.width; }
}  // namespace

Flow::Flow(PageFrame frame) : frame_(frame) {
  pages_.emplace_back();
  cursor_ = frame_.padding.top;
}

void Flow::add(Node& block) {
  double avail = frame_.content_width() - block.margin.left - block.margin.right;
  measure(block, block.width ? std::min(*block.width, avail) : avail);
  double x = frame_.padding.left + block.margin.left;
  if (block.align_self == Align::Right) x = frame_.width - frame_.padding.right - block.margin.right - block.measured_width;
  place(block, x);
}

void Flow::new_page() {
  // Close the open boxes on this page, innermost first, each one's bottom
  // padding below the content it holds.
  double end = cursor_;
  for (auto it = open_.rbegin(); it != open_.rend(); ++it) {
    end += it->node->padding.bottom;
    close(*it, end, false);
  }
  pages_.emplace_back();
  cursor_ = frame_.padding.top;
  for (auto& box : open_) {
    box.insert_at = ops().size();
    box.start_y = cursor_;
    box.first = false;
    cursor_ += box.node->padding.top;
  }
  fresh_ = true;
}

void Flow::close(const OpenBox& box, double end_y, bool last) {
  Ops decoration;
  draw_decoration(*box.node, box.x, box.start_y, end_y - box.start_y, box.first, last, decoration);
  Ops& page = pages_.back().ops;
  page.insert(page.begin() + static_cast<std::ptrdiff_t>(box.insert_at), decoration.begin(), decoration.end());
}

void Flow::place(const Node& n, double x) {
  double top_margin = fresh_ ? 0 : n.margin.top;
  double h = n.measured_height;
  if (cursor_ + top_margin + h <= limit() + kEpsilon) {
    cursor_ += top_margin;
    draw(n, x, cursor_, ops());
    cursor_ += h + n.margin.bottom;
    fresh_ = false;
    return;
  }
  bool splittable = (n.kind == Kind::Column && !n.keep_together && !n.children.empty()) ||
                    (n.kind == Kind::Text && n.lines.size() > 1);
  if (!splittable) {
    if (!fresh_) new_page();
    if (n.kind == Kind::Row && !n.keep_together && cursor_ + h > limit() + kEpsilon) {
      split_row(n, x);  // taller than a whole page
      cursor_ += n.margin.bottom;
      return;
    }
    draw(n, x, cursor_, ops());
    cursor_ += h + n.margin.bottom;
    fresh_ = false;
    return;
  }
  cursor_ += top_margin;
  if (n.kind == Kind::Text)
    split_text(n, x);
  else
    split_column(n, x);
  cursor_ += n.margin.bottom;
}

void Flow::split_column(const Node& n, double x) {
  open_.push_back({&n, x, ops().size(), cursor_, true});
  reserve_ += bottom_of(n);
  cursor_ += n.border_top.width + n.padding.top;
  for (const Node& c : n.children) place(c, x + c.x_offset);
  reserve_ -= bottom_of(n);
  cursor_ += bottom_of(n);
  close(open_.back(), cursor_, true);
  open_.pop_back();
}

void Flow::split_row(const Node& n, double x) {
  std::vector<std::size_t> next(n.children.size(), 0);  // first line still to draw, per text cell
  for (bool first = true;; first = false) {
    double top = cursor_;
    double content_top = (first ? n.border_top.width : 0) + n.padding.top;
    double room = limit() - top - content_top - bottom_of(n);
    Ops cells;
    double used = 0;
    bool remaining = false;
    for (std::size_t i = 0; i < n.children.size(); ++i) {
      const Node& c = n.children[i];
      if (c.kind != Kind::Text) {
        if (first) {
          draw(c, x + c.x_offset, top + c.y_offset, cells);
          used = std::max(used, c.margin.top + c.measured_height);
        }
        continue;
      }
      double advance = line_advance(c.text);
      double inner = room - c.margin.top - c.padding.top - c.padding.bottom - c.border_top.width;
      auto fit = static_cast<std::size_t>(std::max(1.0, std::floor((inner + kEpsilon) / advance)));
      std::size_t end = std::min(c.lines.size(), next[i] + fit);
      double line_top = top + content_top + c.margin.top + c.border_top.width + c.padding.top;
      draw_lines(c, x + c.x_offset, line_top, next[i], end, cells);
      used = std::max(used, c.margin.top + c.padding.top + static_cast<double>(end - next[i]) * advance + c.padding.bottom);
      next[i] = end;
      remaining = remaining || end < c.lines.size();
    }
    double height = content_top + used + n.padding.bottom + (remaining ? 0 : n.border_bottom.width);
    if (!remaining) height = std::max(height, first ? n.min_height : 0.0);
    draw_decoration(n, x, top, height, first, !remaining, ops());
    ops().insert(ops().end(), cells.begin(), cells.end());
    cursor_ = top + height;
    fresh_ = false;
    if (!remaining) return;
    new_page();
  }
}

void Flow::split_text(const Node& n, double x) {
  double advance = line_advance(n.text);
  cursor_ += n.border_top.width + n.padding.top;
  for (std::size_t i = 0; i < n.lines.size(); ++i) {
    if (cursor_ + advance > limit() + kEpsilon && !fresh_) new_page();
    draw_lines(n, x, cursor_, i, i + 1, ops());
    cursor_ += advance;
    fresh_ = false;
  }
  cursor_ += bottom_of(n);
}

}  // namespace tolvane::engine::layout
