// Test helpers: PDF bytes in a temporary file, read back with poppler and qpdf.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tolvane::engine::testing {

// Output (stdout) of a shell command; `status` receives its exit status.
std::string run(const std::string& command, int* status = nullptr);

std::string read_file(const std::string& path);
std::string testdata(const std::string& name);

// A word as pdftotext -bbox places it: page from 1, points from the top left.
struct Word {
  int page = 0;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  std::string text;
};

class TempPdf {
 public:
  explicit TempPdf(const std::vector<std::uint8_t>& bytes);
  ~TempPdf();
  TempPdf(const TempPdf&) = delete;
  TempPdf& operator=(const TempPdf&) = delete;
  const std::string& path() const { return path_; }

  std::string text(int page = 0) const;  // pdftotext -layout, one page or all
  std::string info() const;              // pdfinfo
  std::string fonts() const;             // pdffonts
  int pages() const;
  std::vector<Word> words() const;       // pdftotext -bbox, every page

 private:
  std::string path_;
};

// Whether every needle occurs in the haystack, each after the previous one;
// names the first one missing.
::testing::AssertionResult InOrder(const std::string& haystack, const std::vector<std::string>& needles);

}  // namespace tolvane::engine::testing
