// Small file helpers for the tests.
#pragma once

#include <filesystem>
#include <string>

namespace tolvane::update::testing {

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& content);

}  // namespace tolvane::update::testing
