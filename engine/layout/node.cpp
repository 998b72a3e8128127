/*
 * Builds the common node shapes by setting kind and its one payload; every other field keeps
 * Node's defaults, and a space's height lives in min_height.
 */
#include "layout/node.h"

namespace tolvane::engine::layout {

Node column(std::vector<Node> children) {
  Node n;
  n.kind = Kind::Column;
  n.children = std::move(children);
  return n;
}

Node row(std::vector<Node> children) {
  Node n;
  n.kind = Kind::Row;
  n.children = std::move(children);
  return n;
}

Node text(Paragraph p) {
  Node n;
  n.kind = Kind::Text;
  n.text = std::move(p);
  return n;
}

Node space(double height) {
  Node n;
  n.kind = Kind::Space;
  n.min_height = height;
  return n;
}

}  // namespace tolvane::engine::layout
