// Dotted version numbers as the update manifest writes them.
#pragma once

#include <string_view>

namespace tolvane::update {

// Compares part by part; a part that is not a number counts as 0, and so does
// a missing one ("0.1.17" == "0.1.17.0"). Answers -1, 0 or 1.
int compare_versions(std::string_view a, std::string_view b);

// Dotted numbers only ("0.1.18"), the form a version folder may be named by.
bool is_plain_version(std::string_view version);

}  // namespace tolvane::update
