// What the open service accepts: mail, telephone and web addresses, and the
// file just saved through the save dialog.
#pragma once

#include <string_view>

#include "services/saved_paths.h"

namespace tolvane::shell::services {

// "^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+"
bool is_openable_link(std::string_view target);

enum class OpenTarget { link, saved_file, refused };

OpenTarget classify_open_target(std::string_view target, const SavedPaths& saved);

}  // namespace tolvane::shell::services
