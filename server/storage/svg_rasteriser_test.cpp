/*
 * Exercises SvgRasteriser end to end, with this test program started as its own drawing child. It
 * covers a small SVG drawn at the long side, a slow one stopped by the CPU limit while a second
 * request is refused instead of queued, and read_answer refusing answers with a wrong tag, status,
 * size or dimensions.
 */
#include "storage/svg_rasteriser.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "storage/logo_normaliser.h"

namespace tolvane::server::storage {
namespace {

using clock_type = std::chrono::steady_clock;

// A 40 by 20 viewBox, so at the default long side of 1200 it becomes 1200 by 600, with the left
// half opaque green.
const std::string kGood =
    "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 40 20'><rect width='20' height='20' fill='#00ff00'/></svg>";

// Within every limit of the check, but seconds of drawing: dashes of a
// ten-thousandth of a unit along long curves.
std::string slow_svg() {
  std::string d;
  for (int i = 0; i < 1600; ++i)
    d += "M0 " + std::to_string(i / 4.0) + " C 30 " + std::to_string(i) + " 70 " + std::to_string(-i) + " 100 " +
         std::to_string(i / 4.0) + " ";
  return "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='100'><path d='" + d +
         "' fill='none' stroke='#000' stroke-width='0.3' stroke-dasharray='0.0001 0.0001'/></svg>";
}

// These tests start this very test program as the drawing child.
TEST(SvgRasteriser, DrawsInAChildProcessAtPrintSize) {
  SvgRasteriser svg(SvgLimits{});
  SvgOutcome out = svg.rasterise(kGood);
  ASSERT_TRUE(out.raster) << out.refusal;
  EXPECT_EQ(out.raster->width, 1200u);
  EXPECT_EQ(out.raster->height, 600u);
  // (300 * 1200 + 100) * 4 is the byte offset of pixel x=100, y=300, inside the green
  // 600-pixel-wide half.
  const std::uint8_t* left = out.raster->pixels.data() + (300 * 1200 + 100) * 4;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(left), 4), std::string("\0\xff\0\xff", 4));
  EXPECT_EQ(svg.running(), 0);

  NormalisedLogo logo = normalise_logo(kGood, 5 << 20, &svg);
  ASSERT_TRUE(logo.ok) << logo.refusal;
  EXPECT_EQ(logo.content_type, "image/png");
}

TEST(SvgRasteriser, ASlowDrawingIsStoppedAtItsDeadlineAndHoldsNoSlotMeanwhile) {
  // One slot and one CPU second, so the wall-clock deadline becomes 1 * 2000 + 1000 = 3000 ms.
  SvgRasteriser svg(SvgLimits{.jobs = 1, .seconds = 1});
  SvgOutcome slow;
  const auto start = clock_type::now();
  // The thread takes the only slot; the loop below waits up to two seconds for running() to show
  // it.
  std::thread t([&] { slow = svg.rasterise(slow_svg()); });
  while (svg.running() == 0 && clock_type::now() - start < std::chrono::seconds(2)) std::this_thread::yield();
  // The one slot is taken: another drawing is refused at once, not queued.
  SvgOutcome other = svg.rasterise(kGood);
  EXPECT_TRUE(other.busy);
  EXPECT_NE(other.refusal.find("Réessayez dans un instant"), std::string::npos);
  t.join();
  const double seconds = std::chrono::duration<double>(clock_type::now() - start).count();
  ASSERT_FALSE(slow.raster);
  EXPECT_FALSE(slow.busy);
  EXPECT_NE(slow.refusal.find("trop de calcul (plus de 1 seconde)"), std::string::npos) << slow.refusal;
  EXPECT_LT(seconds, 4.5);  // one CPU second, or three of wall clock on a busy machine
  EXPECT_EQ(svg.running(), 0);
  EXPECT_TRUE(svg.rasterise(kGood).raster);
}

TEST(SvgRasteriser, AnswersThatAreNotWhatTheChildWritesAreRefused) {
  // Builds an answer shaped like the child's: tag, status byte, little-endian width and height,
  // then pixel bytes.
  auto answer = [](char status, std::uint32_t w, std::uint32_t h, std::size_t pixels) {
    std::string a = "TSVG";
    a += status;
    for (std::uint32_t v : {w, h})
      for (int i = 0; i < 4; ++i) a += static_cast<char>(v >> (8 * i));
    return a + std::string(pixels, '\x7f');
  };
  EXPECT_TRUE(read_answer(answer(0, 2, 3, 24), 1200).raster);
  // Refused in turn: empty, tag only, wrong tag, 2 by 3 with 23 or 25 pixel bytes instead of 24,
  // zero width, width 1201 over the long side, and unknown status 2.
  const std::string bad[] = {"", "TSVG", "XSVG" + answer(0, 2, 3, 24).substr(4), answer(0, 2, 3, 23),
                             answer(0, 2, 3, 25), answer(0, 0, 3, 0), answer(0, 1201, 1, 1201 * 4), answer(2, 1, 1, 4)};
  for (const auto& b : bad) {
    SvgOutcome out = read_answer(b, 1200);
    EXPECT_FALSE(out.raster) << b.size();
    EXPECT_EQ(out.refusal.rfind("Logo refusé : le dessin SVG n'a pas pu être lu.", 0), 0u);
  }
  // The 0xff byte is not valid UTF-8, so it comes back as U+FFFD.
  SvgOutcome refused = read_answer(std::string("TSVG\1Logo SVG illisible \xff."), 1200);
  EXPECT_EQ(refused.refusal, "Logo refusé. Logo SVG illisible \xef\xbf\xbd.");
}

}  // namespace
}  // namespace tolvane::server::storage
