/*
 * Runs shell commands through popen and collects their standard output, and keeps PDF bytes in a
 * temporary file that poppler's command-line tools read back for tests. TempPdf writes the file
 * once in its constructor and removes it in its destructor; each query runs one tool on path_ and
 * returns or parses what it prints. words() turns the bounding-box HTML of pdftotext into Word
 * records, and pages() reads the "Pages:" line of pdfinfo. InOrder checks that substrings occur
 * one after another, for assertions on extracted text.
 */
#include "testing/pdf_tools.h"

#include <cstring>

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace tolvane::engine::testing {

std::string run(const std::string& command, int* status) {
  // pclose as the deleter closes the pipe if reading or appending throws; on the normal path
  // release() hands the pipe to the explicit pclose below, so that its status can be read.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), &pclose);
  if (!pipe) throw std::runtime_error("cannot run " + command);
  std::string out;
  std::array<char, 4096> buf;
  std::size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), pipe.get())) > 0) out.append(buf.data(), n);
  int st = pclose(pipe.release());
  // WEXITSTATUS means something only for a normal exit, so a command ended by a signal reports -1.
  if (status) *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return out;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The name is joined to the ENGINE_TESTDATA folder with a slash: "a.png" becomes "<folder>/a.png".
std::string testdata(const std::string& name) { return read_file(std::string(ENGINE_TESTDATA) + "/" + name); }

TempPdf::TempPdf(const std::vector<std::uint8_t>& bytes) {
  char name[] = "/tmp/engine-test-XXXXXX.pdf";
  // mkstemps fills the six X's and keeps the last 4 characters, ".pdf", as the suffix; it creates
  // and opens the file in one step.
  int fd = mkstemps(name, 4);
  if (fd < 0) throw std::runtime_error("cannot create a temporary file");
  path_ = name;
  // A single write call; a short write counts as failure below and is not retried.
  auto written = write(fd, bytes.data(), bytes.size());
  close(fd);
  if (written != static_cast<ssize_t>(bytes.size())) throw std::runtime_error("cannot write " + path_);
}

TempPdf::~TempPdf() { std::remove(path_.c_str()); }

std::string TempPdf::text(int page) const {
  // A page of 0 or less gives no range, so all pages are read; page 3 gives " -f 3 -l 3". The "-"
  // sends the text to stdout.
  std::string range = page > 0 ? " -f " + std::to_string(page) + " -l " + std::to_string(page) : "";
  return run("pdftotext -layout -enc UTF-8" + range + " '" + path_ + "' -");
}

std::string TempPdf::info() const { return run("pdfinfo '" + path_ + "'"); }
std::string TempPdf::fonts() const { return run("pdffonts '" + path_ + "'"); }

std::vector<Word> TempPdf::words() const {
  std::string html = run("pdftotext -bbox -enc UTF-8 '" + path_ + "' -");
  std::vector<Word> out;
  int page = 0;
  // Finds name=" after from; stod converts the digits that follow and stops at the closing quote.
  auto attr = [&](std::size_t from, const char* name) {
    std::size_t at = html.find(std::string(name) + "=\"", from);
    return std::stod(html.substr(at + std::strlen(name) + 2));
  };
  for (std::size_t pos = 0; (pos = html.find('<', pos)) != std::string::npos; ++pos) {
    // Words take the count of page elements seen so far, so those of the first page get 1.
    if (html.compare(pos, 6, "<page ") == 0) {
      ++page;
    } else if (html.compare(pos, 6, "<word ") == 0) {
      std::size_t open_end = html.find('>', pos), close = html.find("</word>", open_end);
      std::string text = html.substr(open_end + 1, close - open_end - 1);
      // Replaces each of the five XML entities that pdftotext writes in word text.
      for (auto [from, to] : {std::pair{"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}})
        for (std::size_t k; (k = text.find(from)) != std::string::npos;) text.replace(k, std::strlen(from), to);
      out.push_back({page, attr(pos, "xMin"), attr(pos, "yMin"), attr(pos, "xMax"), attr(pos, "yMax"), text});
    }
  }
  return out;
}

int TempPdf::pages() const {
  std::string i = info();
  auto pos = i.find("Pages:");
  // The 6 skips "Pages:" and atoi skips the spaces after it; -1 when pdfinfo printed no such line.
  return pos == std::string::npos ? -1 : std::atoi(i.c_str() + pos + 6);
}

::testing::AssertionResult InOrder(const std::string& haystack, const std::vector<std::string>& needles) {
  std::size_t pos = 0;
  for (const auto& n : needles) {
    auto found = haystack.find(n, pos);
    if (found == std::string::npos) {
      // Tells a needle absent everywhere apart from one found only before the current position.
      bool anywhere = haystack.find(n) != std::string::npos;
      return ::testing::AssertionFailure() << "\"" << n << "\" " << (anywhere ? "out of order" : "missing")
                                           << " in:\n"
                                           << haystack;
    }
    // The search resumes after the whole match, so matches never overlap: needles "ab" then "b" in
    // "ab" fail as "out of order".
    pos = found + n.size();
  }
  return ::testing::AssertionSuccess();
}

}  // namespace tolvane::engine::testing
