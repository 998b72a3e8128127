/*
 * Lays blocks down pages. cursor_ tracks the y position on the last page, and each page collects
 * its own ops. place decides whether a block is drawn whole, moved to a new page, or split.
 * Splitting goes through split_column, split_text or split_row, which call new_page whenever the
 * next piece does not fit. A column being split stays on open_, and its decoration is drawn only
 * when a fragment ends. That decoration is inserted at the op index recorded when the fragment
 * began, so it lies beneath its content. reserve_ holds the open boxes' bottom padding back from
 * limit().
 */
#include "layout/flow.h"

#include <algorithm>
#include <cmath>

#include "layout/measure.h"
#include "layout/text_wrap.h"

namespace tolvane::engine::layout {

namespace {
constexpr double kEpsilon = 1e-6;
// The space a box needs below its last line or child.
double bottom_of(const Node& n) { return n.padding.bottom + n.border_bottom.width; }
bool decorated(const Node& n) { return n.background || n.border_top.width > 0 || n.border_bottom.width > 0; }
bool kept(const Node& a, const Node& b) { return a.keep_with_next || b.keep_with_previous; }
}  // namespace

Flow::Flow(PageFrame frame) : frame_(frame) {
  pages_.emplace_back();
  cursor_ = frame_.padding.top;
}

void Flow::measure_block(Node& block) {
  // An explicit width is capped to the space between the block's margins.
  double avail = frame_.content_width() - block.margin.left - block.margin.right;
  measure(block, block.width ? std::min(*block.width, avail) : avail);
}

double Flow::block_x(const Node& block) const {
  if (block.align_self == Align::Right)
    return frame_.width - frame_.padding.right - block.margin.right - block.measured_width;
  return frame_.padding.left + block.margin.left;
}

void Flow::add(Node& block) {
  measure_block(block);
  place(block, block_x(block));
}

void Flow::add_all(std::vector<Node>& blocks) {
  for (auto& b : blocks) measure_block(b);
  auto after = trailers(blocks, 0);
  for (std::size_t i = 0; i < blocks.size(); ++i) place(blocks[i], block_x(blocks[i]), after[i]);
}

void Flow::new_page() {
  // Close the open boxes on this page, innermost first, each one's bottom
  // padding below the content it holds.
  double end = cursor_;
  // Innermost first, so each outer box ends below the bottom padding of every box inside it.
  // last=false keeps the bottom rule off these fragments.
  for (auto it = open_.rbegin(); it != open_.rend(); ++it) {
    end += it->node->padding.bottom;
    close(*it, end, false);
  }
  pages_.emplace_back();
  cursor_ = frame_.padding.top;
  // Outer boxes first: each one's top padding and repeated header stack downward. insert_at is
  // reset so the next decoration goes beneath this page's ops.
  for (auto& box : open_) {
    box.insert_at = ops().size();
    box.start_y = cursor_;
    box.first = false;
    cursor_ += box.node->padding.top;
    if (box.header) {
      draw(*box.header, box.x + box.header->x_offset, cursor_, ops());
      cursor_ += box.header->measured_height + box.header->margin.bottom;
    }
  }
  // fresh_ makes the next block drop its top margin and keeps it from being pushed to yet another
  // page.
  fresh_ = true;
}

void Flow::close(const OpenBox& box, double end_y, bool last) {
  Ops decoration;
  draw_decoration(*box.node, box.x, box.start_y, end_y - box.start_y, box.first, last, decoration);
  Ops& page = pages_.back().ops;
  // Inserting at insert_at puts the background and rules before every op drawn since the fragment
  // began.
  page.insert(page.begin() + static_cast<std::ptrdiff_t>(box.insert_at), decoration.begin(), decoration.end());
}

double Flow::page_room() const {
  double top = frame_.padding.top;
  // The height a continued fragment gets on a new page, once every open box's top padding and
  // header are repeated.
  for (const auto& box : open_) {
    top += box.node->padding.top;
    if (box.header) top += box.header->measured_height + box.header->margin.bottom;
  }
  return limit() - top;
}

bool Flow::splits(const Node& n) const {
  bool can = (n.kind == Kind::Column && !n.keep_together && !n.children.empty()) ||
             (n.kind == Kind::Text && n.lines.size() > 1);
  // A box with a background or rules is cut only when no page can hold it.
  return can && !(decorated(n) && n.measured_height <= page_room() + kEpsilon);
}

// Splittable nodes count only their first line, or their first child's lead plus the second
// child's when the two are kept together.
double Flow::lead(const Node& n) const {
  if (!splits(n)) return n.measured_height;
  double top = n.border_top.width + n.padding.top;
  if (n.kind == Kind::Text) return top + line_advance(n.text);
  const auto& c = n.children;
  double h = top + lead(c[0]);
  if (c.size() > 1 && kept(c[0], c[1])) h += c[1].margin.top + lead(c[1]);
  return h;
}

std::vector<double> Flow::trailers(const std::vector<Node>& nodes, double last) const {
  std::vector<double> out(nodes.size(), 0);
  if (nodes.empty()) return out;
  out.back() = last;
  // The walk runs backward so that out[i + 1] is known. Example: three blocks 50 tall, each kept
  // with the next, margins 0, last 0: out[1] = 50 and out[0] = 50 + 50 = 100.
  for (std::size_t i = nodes.size() - 1; i-- > 0;) {
    const Node& next = nodes[i + 1];
    if (!kept(nodes[i], next)) continue;
    // A whole next block carries what must follow it in turn.
    out[i] = next.margin.top + (splits(next) ? lead(next) : next.measured_height + next.margin.bottom + out[i + 1]);
  }
  return out;
}

void Flow::place(const Node& n, double x, double trailer) {
  // A block at the top of a page loses its top margin.
  double top_margin = fresh_ ? 0 : n.margin.top;
  double h = n.measured_height;
  bool fits = cursor_ + top_margin + h <= limit() + kEpsilon;
  // On a fresh page a fitting block is drawn even if its trailer does not fit, since a new page
  // would not help.
  if (fits && (fresh_ || cursor_ + top_margin + h + trailer <= limit() + kEpsilon)) {
    cursor_ += top_margin;
    draw(n, x, cursor_, ops());
    cursor_ += h + n.margin.bottom;
    fresh_ = false;
    return;
  }
  if (!splits(n)) {
    // On a fresh page a block too tall for it is drawn anyway and runs past the limit. The
    // exception is a row without keep_together, which goes to split_row.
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
  // Never an empty fragment: the box starts where its first piece fits.
  if (!fresh_ && cursor_ + top_margin + lead(n) + bottom_of(n) > limit() + kEpsilon) {
    new_page();
    top_margin = 0;
  }
  cursor_ += top_margin;
  if (n.kind == Kind::Text)
    split_text(n, x, trailer);
  else
    split_column(n, x, trailer);
  cursor_ += n.margin.bottom;
}

void Flow::split_column(const Node& n, double x, double trailer) {
  // The box is opened with insert_at at the current end of the ops, so its decoration will go
  // beneath all of its children.
  open_.push_back({&n, x, ops().size(), cursor_, true});
  // Raising reserve_ lowers limit(), so no child takes the space the column's own bottom padding
  // and border need.
  reserve_ += bottom_of(n);
  cursor_ += n.border_top.width + n.padding.top;
  // The column's own trailer passes to its last child, which must leave room for it.
  auto after = trailers(n.children, trailer);
  for (std::size_t i = 0; i < n.children.size(); ++i) {
    const Node& c = n.children[i];
    place(c, x + c.x_offset, after[i]);
    // The header is set only after the first child is placed, so a page break inside that child
    // does not draw it again.
    if (i == 0 && n.repeat_first) open_.back().header = &c;
  }
  reserve_ -= bottom_of(n);
  cursor_ += bottom_of(n);
  close(open_.back(), cursor_, true);
  open_.pop_back();
}

void Flow::split_row(const Node& n, double x) {
  // Each pass of the loop fills one page fragment of the row.
  std::vector<std::size_t> next(n.children.size(), 0);  // first line still to draw, per text cell
  for (bool first = true;; first = false) {
    double top = cursor_;
    // The top border belongs only to the first fragment.
    double content_top = (first ? n.border_top.width : 0) + n.padding.top;
    double room = limit() - top - content_top - bottom_of(n);
    Ops cells;
    double used = 0;
    bool remaining = false;
    for (std::size_t i = 0; i < n.children.size(); ++i) {
      const Node& c = n.children[i];
      if (c.kind != Kind::Text) {
        // Cells that are not text are drawn in the first fragment only.
        if (first) {
          draw(c, x + c.x_offset, top + c.y_offset, cells);
          used = std::max(used, c.margin.top + c.measured_height);
        }
        continue;
      }
      double advance = line_advance(c.text);
      double inner = room - c.margin.top - c.padding.top - c.padding.bottom - c.border_top.width;
      // At least one line per pass, so the loop always advances. Example: inner 95 and advance 12
      // gives floor(95 / 12) = 7 lines.
      auto fit = static_cast<std::size_t>(std::max(1.0, std::floor((inner + kEpsilon) / advance)));
      std::size_t end = std::min(c.lines.size(), next[i] + fit);
      double line_top = top + content_top + c.margin.top + c.border_top.width + c.padding.top;
      draw_lines(c, x + c.x_offset, line_top, next[i], end, cells);
      used = std::max(used, c.margin.top + c.padding.top + static_cast<double>(end - next[i]) * advance + c.padding.bottom);
      next[i] = end;
      remaining = remaining || end < c.lines.size();
    }
    // The bottom border is added only when no cell has lines left.
    double height = content_top + used + n.padding.bottom + (remaining ? 0 : n.border_bottom.width);
    if (!remaining) height = std::max(height, first ? n.min_height : 0.0);
    // The decoration goes straight onto the page before the cells are appended, so the cells paint
    // over it.
    draw_decoration(n, x, top, height, first, !remaining, ops());
    ops().insert(ops().end(), cells.begin(), cells.end());
    cursor_ = top + height;
    fresh_ = false;
    if (!remaining) return;
    new_page();
  }
}

void Flow::split_text(const Node& n, double x, double trailer) {
  double advance = line_advance(n.text);
  cursor_ += n.border_top.width + n.padding.top;
  for (std::size_t i = 0; i < n.lines.size(); ++i) {
    // Only the last line must also fit the bottom padding, the border and the trailer; earlier
    // lines need just their own advance.
    double need = advance + (i + 1 == n.lines.size() ? bottom_of(n) + trailer : 0);
    // There is never a break on a fresh page, so a line taller than the page is drawn there
    // anyway.
    if (cursor_ + need > limit() + kEpsilon && !fresh_) new_page();
    draw_lines(n, x, cursor_, i, i + 1, ops());
    cursor_ += advance;
    fresh_ = false;
  }
  cursor_ += bottom_of(n);
}

}  // namespace tolvane::engine::layout
