// Breaking a paragraph into lines that fit a width, with the faces' real
// widths: at spaces, at line breaks, and inside a word only when the word
// alone is wider than the line.
#pragma once

#include <vector>

#include "layout/node.h"

namespace tolvane::engine::layout {

inline constexpr double kNaturalLineHeight = 1.156;  // Helvetica's ascender + gap - descender

std::vector<TextLine> wrap(const Paragraph& p, double max_width);

// Width of the widest line when nothing wraps.
double natural_width(const Paragraph& p);

// Height of one line and the distance from a line's top to its baseline.
double line_advance(const Paragraph& p);
double baseline_offset(const Paragraph& p);

}  // namespace tolvane::engine::layout
