// Turning measured boxes into drawing operations at a position on a page.
#pragma once

#include <vector>

#include "layout/node.h"
#include "pdf/page_ops.h"

namespace tolvane::engine::layout {

using Ops = std::vector<pdf::PageOp>;

// The whole node with its outer top-left corner at (x, y).
void draw(const Node& n, double x, double y, Ops& out);

// Background and rules of a box over [y, y + height): the rules only on the
// fragment that holds the box's top or bottom edge.
void draw_decoration(const Node& n, double x, double y, double height, bool first, bool last, Ops& out);

// Lines [from, to) of a text node, the first one's top at `y`; (x) is the
// node's outer left edge.
void draw_lines(const Node& n, double x, double y, std::size_t from, std::size_t to, Ops& out);

}  // namespace tolvane::engine::layout
