// Sizing a box tree for a given width: text wrapped, rows shared by weights,
// heights summed; fills the computed fields of every node.
#pragma once

#include "layout/node.h"

namespace tolvane::engine::layout {

// `outer_width` excludes the node's margins; a node with its own width keeps it.
void measure(Node& n, double outer_width);

// Width the node needs when nothing wraps.
double intrinsic_width(const Node& n);

}  // namespace tolvane::engine::layout
