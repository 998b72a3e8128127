#include "layout/flow.h"

#include <gtest/gtest.h>

#include <variant>

namespace tolvane::engine::layout {
namespace {

Node block(double height) {
  Node n = space(height);
  n.background = Color{1, 2, 3};
  return n;
}

std::vector<pdf::FillRect> rects(const Ops& ops) {
  std::vector<pdf::FillRect> out;
  for (const auto& op : ops)
    if (auto* r = std::get_if<pdf::FillRect>(&op)) out.push_back(*r);
  return out;
}

// Content area of an A4 page: 40 from the top, 54 from the bottom.
constexpr double kTop = 40, kBottom = 841.89 - 54;

TEST(Flow, BlocksGoToTheNextPageWhenFull) {
  Flow flow;
  for (int i = 0; i < 10; ++i) {
    Node b = block(100);
    b.margin.bottom = 10;
    flow.add(b);
  }
  // 747.89 points a page: six blocks of 110, the seventh's 100 does not fit after 660.
  ASSERT_EQ(flow.page_count(), 2u);
  auto first = rects(flow.page(0));
  ASSERT_EQ(first.size(), 6u);
  EXPECT_DOUBLE_EQ(first[5].y, kTop + 5 * 110);
  auto second = rects(flow.page(1));
  ASSERT_EQ(second.size(), 4u);
  EXPECT_DOUBLE_EQ(second[0].y, kTop);
}

TEST(Flow, KeepTogetherMovesWholeAndColumnsSplit) {
  Flow flow;
  Node filler = block(700);
  flow.add(filler);
  Node kept = column({block(30), block(30)});
  kept.keep_together = true;
  flow.add(kept);
  EXPECT_EQ(flow.page_count(), 2u);
  EXPECT_EQ(rects(flow.page(0)).size(), 1u);
  EXPECT_DOUBLE_EQ(rects(flow.page(1))[0].y, kTop);

  Flow split;
  Node filler2 = block(700);
  split.add(filler2);
  Node loose = column({block(30), block(30)});
  split.add(loose);
  ASSERT_EQ(split.page_count(), 2u);
  EXPECT_EQ(rects(split.page(0)).size(), 2u);  // the filler and the first child
  EXPECT_DOUBLE_EQ(rects(split.page(1))[0].y, kTop);
}

TEST(Flow, BoxTallerThanAPageRepeatsBackgroundAndPaddingOnEachPage) {
  Flow flow;
  Node filler = block(600);
  flow.add(filler);
  std::vector<Node> children;
  for (int i = 0; i < 20; ++i) children.push_back(space(40));
  Node box = column(std::move(children));
  box.background = Color{9, 9, 9};
  box.padding = Edges::all(10);
  flow.add(box);
  ASSERT_EQ(flow.page_count(), 2u);
  // Page 1: 600 + 10 padding, three children of 40 fit above the bottom less
  // the 10 of padding kept for the box's end.
  auto first = rects(flow.page(0));
  ASSERT_EQ(first.size(), 2u);
  EXPECT_DOUBLE_EQ(first[1].y, kTop + 600);
  EXPECT_DOUBLE_EQ(first[1].h, 10 + 3 * 40 + 10);
  EXPECT_LE(first[1].y + first[1].h, kBottom);
  auto second = rects(flow.page(1));
  ASSERT_EQ(second.size(), 1u);
  EXPECT_DOUBLE_EQ(second[0].y, kTop);
  EXPECT_DOUBLE_EQ(second[0].h, 10 + 17 * 40 + 10);
}

// A box that one page can hold moves whole; a longer one starts only where
// its first line fits: never an empty background at a page's foot.
TEST(Flow, BoxesMoveWholeAndNeverLeaveAnEmptyFragment) {
  for (double filler_height : {600.0, 730.0}) {
    Flow flow;
    Node filler = block(filler_height);
    flow.add(filler);
    Paragraph p;
    p.size = 10;
    p.line_height = 2;
    std::string lines;
    int count = filler_height == 600 ? 8 : 40;  // 160 points, or more than a page
    for (int i = 0; i < count; ++i) lines += "l\n";
    p.runs.push_back({lines});
    Node box = column({text(std::move(p))});
    box.background = Color{9, 9, 9};
    box.padding = Edges::all(10);
    flow.add(box);
    ASSERT_GE(flow.page_count(), 2u) << filler_height;
    EXPECT_EQ(rects(flow.page(0)).size(), 1u) << "only the filler on page 1, height " << filler_height;
    auto second = rects(flow.page(1));
    ASSERT_FALSE(second.empty());
    EXPECT_DOUBLE_EQ(second[0].y, kTop);
  }
}

TEST(Flow, KeptBlocksAndRepeatedHeader) {
  // A table: header, then six rows of 100; a total of 100 kept with the last
  // row. Page 1 could hold the six rows (up to 700) but not the total after
  // them: the sixth row goes over with it, under the header drawn again.
  std::vector<Node> rows{block(20)};
  rows[0].keep_with_next = true;
  for (int i = 0; i < 6; ++i) rows.push_back(block(100));
  Node table = column(std::move(rows));
  table.repeat_first = true;
  std::vector<Node> blocks{block(40), std::move(table), block(100)};
  blocks[2].keep_with_previous = true;
  blocks[2].keep_together = true;
  Flow flow;
  flow.add_all(blocks);
  ASSERT_EQ(flow.page_count(), 2u);
  EXPECT_EQ(rects(flow.page(0)).size(), 1u + 1u + 5u);
  auto second = rects(flow.page(1));
  ASSERT_EQ(second.size(), 3u);
  EXPECT_DOUBLE_EQ(second[0].h, 20);
  EXPECT_DOUBLE_EQ(second[0].y, kTop);
  EXPECT_DOUBLE_EQ(second[1].y, kTop + 20);
  EXPECT_DOUBLE_EQ(second[2].y, kTop + 120);

  // A title at the foot goes over with the block it heads.
  std::vector<Node> titled{block(700), block(30), block(40)};
  titled[1].keep_with_next = true;
  Flow foot;
  foot.add_all(titled);
  ASSERT_EQ(foot.page_count(), 2u);
  EXPECT_EQ(rects(foot.page(0)).size(), 1u);
  EXPECT_DOUBLE_EQ(rects(foot.page(1))[0].h, 30);
}

TEST(Flow, TextSplitsBetweenLines) {
  Flow flow;
  Node filler = block(700);
  flow.add(filler);
  Paragraph p;
  p.size = 10;
  p.line_height = 2;  // 20 points a line
  p.runs.push_back({"1\n2\n3\n4\n5"});
  Node t = text(std::move(p));
  flow.add(t);
  ASSERT_EQ(flow.page_count(), 2u);
  auto count_text = [](const Ops& ops) {
    int n = 0;
    for (const auto& op : ops) n += std::holds_alternative<pdf::TextRun>(op);
    return n;
  };
  // 47.89 points left: two lines of 20.
  EXPECT_EQ(count_text(flow.page(0)), 2);
  EXPECT_EQ(count_text(flow.page(1)), 3);
}

}  // namespace
}  // namespace tolvane::engine::layout

namespace tolvane::engine::layout {
namespace {

TEST(Flow, RowTallerThanAPageContinuesOnTheNextPages) {
  Paragraph p;
  p.size = 10;
  p.line_height = 2;  // 20 points a line: 37 lines fill a page
  std::string lines;
  for (int i = 0; i < 60; ++i) lines += "l\n";
  p.runs.push_back({lines});
  Node cell = text(std::move(p));
  cell.weight = 1;
  Paragraph q;
  q.runs.push_back({"total"});
  Node side = text(std::move(q));
  side.weight = 1;
  Node r = row({std::move(cell), std::move(side)});
  r.padding = Edges::vh(5, 8);
  r.background = Color{7, 7, 7};
  Flow flow;
  Node before = space(100);
  flow.add(before);
  flow.add(r);
  ASSERT_EQ(flow.page_count(), 3u);  // moved to a fresh page, then split once
  auto texts = [](const Ops& ops) {
    int n = 0;
    for (const auto& op : ops) n += std::holds_alternative<pdf::TextRun>(op);
    return n;
  };
  EXPECT_EQ(texts(flow.page(0)), 0);
  // 747.89 - 5 - 5 = 737.89 of room: 36 lines, plus the short cell once.
  EXPECT_EQ(texts(flow.page(1)), 36 + 1);
  EXPECT_EQ(texts(flow.page(2)), 60 - 36);
  for (std::size_t page = 1; page < 3; ++page) {
    auto r0 = std::get<pdf::FillRect>(flow.page(page).front());
    EXPECT_DOUBLE_EQ(r0.y, 40);
    EXPECT_LE(r0.y + r0.h, 841.89 - 54 + 1e-6);
  }
}

}  // namespace
}  // namespace tolvane::engine::layout
