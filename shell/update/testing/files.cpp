/*
 * Whole-file read and write helpers for the tests, both in binary mode, that report failure by
 * throwing std::runtime_error.
 */
#include "testing/files.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace tolvane::update::testing {

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const std::filesystem::path& path, const std::string& content) {
  // Missing parent folders are created first, so tests can write deep paths directly.
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << content;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace tolvane::update::testing
