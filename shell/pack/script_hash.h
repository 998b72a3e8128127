// The policy source that allows one script by its content.
#pragma once

#include <string>
#include <string_view>

namespace tolvane::shell::pack {

// "'sha256-" + Base64(SHA-256(bytes)) + "'".
std::string script_hash(std::string_view bytes);

}  // namespace tolvane::shell::pack
