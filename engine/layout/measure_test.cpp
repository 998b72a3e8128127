/*
 * Checks font widths, wrapping and measuring against hand-computed numbers. The helper para builds
 * a one-run paragraph encoded with to_winansi. The wrap tests inspect lines and pieces, and the
 * measure tests read the widths, offsets and heights that measure sets.
 */
#include "layout/measure.h"

#include <gtest/gtest.h>

#include "documents/lines_table.h"
#include "layout/text_wrap.h"
#include "pdf/encoding.h"

namespace tolvane::engine::layout {
namespace {

Paragraph para(const std::string& utf8, double size = 10, Font font = Font::Regular) {
  Paragraph p;
  p.size = size;
  p.runs.push_back({pdf::to_winansi(utf8), font});
  return p;
}

TEST(Metrics, StandardHelveticaWidths) {
  const auto& m = pdf::FontMetrics::standard();
  // Helvetica AFM: space 278, "A" 667, "W" 944; bold "A" 722; euro 556.
  EXPECT_DOUBLE_EQ(m.width(Font::Regular, " ", 1000), 278);
  // (667 + 944) units at 10 points is 16.11.
  EXPECT_DOUBLE_EQ(m.width(Font::Regular, "AW", 10), 16.11);
  EXPECT_DOUBLE_EQ(m.width(Font::Bold, "A", 1000), 722);
  EXPECT_DOUBLE_EQ(m.width(Font::Regular, pdf::to_winansi("€"), 1000), 556);
  // Character spacing adds 0.5 per character, so twice for two letters.
  EXPECT_DOUBLE_EQ(m.width(Font::Regular, "AA", 10, 0.5), 13.34 + 2 * 0.5);
}

TEST(Wrap, BreaksAtSpacesWithinTheWidth) {
  // "aaa " is 556*3+278 = 1946 units: at 10 points, 19.46 points.
  Paragraph p = para("aaa bbb ccc");
  // At 40, "aaa bbb" is 16.68 + 2.78 + 16.68 = 36.14 points; adding " ccc" would pass the width.
  auto lines = wrap(p, 40);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].pieces[0].bytes, "aaa bbb");
  EXPECT_EQ(lines[1].pieces[0].bytes, "ccc");
  // The line's width excludes the space at which it broke.
  EXPECT_NEAR(lines[0].width, 2 * 16.68 + 2.78, 1e-9);
  EXPECT_EQ(wrap(p, 1000).size(), 1u);
}

TEST(Wrap, HardBreaksAndLongWords) {
  EXPECT_EQ(wrap(para("un\n\ndeux"), 1000).size(), 3u);
  // A word that stands alone and is wider than the line is cut between characters.
  auto lines = wrap(para("aaaaaaaaaa"), 20);  // 5.56 points a letter: 3 per line
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].pieces[0].bytes, "aaa");
  EXPECT_EQ(lines[3].pieces[0].bytes, "a");
}

TEST(Wrap, RunsKeepTheirFacesAcrossALine) {
  Paragraph p = para("Pose ");
  p.runs.push_back({"carrelage", Font::Bold});
  p.runs.push_back({" mat", Font::Regular});
  auto lines = wrap(p, 1000);
  ASSERT_EQ(lines.size(), 1u);
  ASSERT_EQ(lines[0].pieces.size(), 3u);
  EXPECT_EQ(lines[0].pieces[1].run, 1u);
  // Pieces carry their x on the line, so the bold piece starts where the regular "Pose " ends.
  EXPECT_NEAR(lines[0].pieces[1].x, pdf::FontMetrics::standard().width(Font::Regular, "Pose ", 10), 1e-9);
}

TEST(Measure, RowSharesWidthByWeights) {
  Node a = text(para("a")), b = text(para("b"));
  a.weight = 1;
  b.weight = 3;
  Node fixed = text(para("c"));
  fixed.width = 100;
  Node r = row({std::move(fixed), std::move(a), std::move(b)});
  r.padding = Edges::vh(0, 10);
  r.gap = 20;
  // Outer 520 less horizontal padding of 10 on each side leaves 500.
  measure(r, 520);
  // 500 inside, 100 fixed, two gaps of 20: 360 shared 1:3.
  EXPECT_DOUBLE_EQ(r.children[1].measured_width, 90);
  EXPECT_DOUBLE_EQ(r.children[2].measured_width, 270);
  EXPECT_DOUBLE_EQ(r.children[2].x_offset, 10 + 100 + 20 + 90 + 20);
}

TEST(Measure, LinesTableColumns) {
  struct Case {
    bool vat;
    std::vector<double> widths;
  } cases[] = {
      {true, {284.15, 28.41, 30.44, 46.68, 30.44, 30.44, 48.71}},
      {false, {302.60, 30.26, 32.42, 49.71, 32.42, 51.87}},
  };
  for (const auto& c : cases) {
    // With VAT the header has seven cells and without it six; each cell's width is checked within
    // 0.01.
    Node table = documents::lines_table({}, c.vat, {});
    measure(table, 515.28);
    const Node& header = table.children.at(0);
    ASSERT_EQ(header.children.size(), c.widths.size());
    for (std::size_t i = 0; i < c.widths.size(); ++i)
      EXPECT_NEAR(header.children[i].measured_width, c.widths[i], 0.01) << "column " << i;
  }
}

TEST(Measure, ColumnStacksMarginsPaddingAndMinimumHeight) {
  Node first = text(para("x", 10));
  first.margin.bottom = 5;
  Node c = column({std::move(first), space(7)});
  c.padding = Edges::vh(4, 0);
  c.border_bottom = {1, {}};
  measure(c, 100);
  // Top padding 4, one line, margin 5, space 7, bottom padding 4 and border 1.
  EXPECT_NEAR(c.measured_height, 4 + 10 * kNaturalLineHeight + 5 + 7 + 4 + 1, 1e-9);
  c.min_height = 80;
  measure(c, 100);
  // min_height wins when it exceeds the summed content.
  EXPECT_DOUBLE_EQ(c.measured_height, 80);
}

}  // namespace
}  // namespace tolvane::engine::layout
