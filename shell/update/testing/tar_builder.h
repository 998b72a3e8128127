// Writes gzip-compressed tar archives entry by entry, with any name or link
// target, to build the hostile archives real tools refuse to make.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tolvane::update::testing {

struct TarEntry {
  char type = '0';  // '0' file, '5' folder, '2' link, '1' hard link, 'L' long name
  std::string name;
  std::string content;  // file content, or the target of a link
};

void write_tar_gz(const std::filesystem::path& archive, const std::vector<TarEntry>& entries);

}  // namespace tolvane::update::testing
