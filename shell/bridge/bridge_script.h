// The script the shell puts first in every page it serves.
#pragma once

#include <string>

namespace tolvane::shell {

// bridge.js with the per-start key in place.
std::string bridge_script(const std::string& key);

}  // namespace tolvane::shell
