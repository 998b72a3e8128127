// Placing a column of blocks down pages: a block that fits is drawn whole; a
// column or a text that does not fit is split between its children or lines,
// its background and padding repeated on each page; rows, images, blocks
// marked keep_together and boxes with a background or rule that fit on one
// page move whole to the next page; a row taller than a whole page is cut
// between the lines of its text cells. A block marked keep_with_next (or
// followed by one marked keep_with_previous) ends on the page where at least
// the beginning of the next one fits; a column marked repeat_first draws its
// first child again at the top of every page it continues on.
#pragma once

#include <vector>

#include "layout/draw.h"
#include "layout/node.h"
#include "pdf/page_ops.h"
#include "pdf/writer.h"

namespace tolvane::engine::layout {

struct PageFrame {
  double width = pdf::kA4Width;
  double height = pdf::kA4Height;
  Edges padding{40, 40, 54, 40};
  double content_width() const { return width - padding.left - padding.right; }
};

class Flow {
 public:
  explicit Flow(PageFrame frame = {});

  // Measures the block to the content width and places it at the cursor.
  void add(Node& block);
  // Blocks one after the other, their keep_with_next / keep_with_previous
  // marks honoured between them.
  void add_all(std::vector<Node>& blocks);
  // Starts a new page; the next block goes to its top.
  void new_page();

  std::size_t page_count() const { return pages_.size(); }
  // Cursor position on the current page (for tests).
  double cursor() const { return cursor_; }
  const PageFrame& frame() const { return frame_; }
  // Direct access to a page's operations (repeated footers, tests).
  Ops& page(std::size_t index) { return pages_.at(index).ops; }
  std::vector<pdf::PageOps> take_pages() { return std::move(pages_); }

 private:
  struct OpenBox {
    const Node* node;
    double x;
    std::size_t insert_at;
    double start_y;
    bool first;
    const Node* header = nullptr;  // drawn again on each new page
  };

  void measure_block(Node& block);
  double block_x(const Node& block) const;
  // `trailer`: height that must still fit after the node's end on its page.
  void place(const Node& n, double x, double trailer = 0);
  void split_column(const Node& n, double x, double trailer);
  void split_text(const Node& n, double x, double trailer);
  // Whether the node would be cut rather than moved whole.
  bool splits(const Node& n) const;
  // Height of the first piece of the node that may stand at a page's foot.
  double lead(const Node& n) const;
  // What must follow each of the nodes on the same page.
  std::vector<double> trailers(const std::vector<Node>& nodes, double last) const;
  double page_room() const;
  // A row taller than a page: its text cells continue on the next pages.
  void split_row(const Node& n, double x);
  double limit() const { return frame_.height - frame_.padding.bottom - reserve_; }
  Ops& ops() { return pages_.back().ops; }
  void close(const OpenBox& box, double end_y, bool last);

  PageFrame frame_;
  std::vector<pdf::PageOps> pages_;
  std::vector<OpenBox> open_;
  double cursor_ = 0;
  double reserve_ = 0;  // bottom padding of the open boxes
  bool fresh_ = true;   // nothing placed on this page yet
};

}  // namespace tolvane::engine::layout
