// Putting back accented characters whose UTF-8 bytes were once read as
// Windows-1252 ("Ã©" for "é"), as imported data often carries them.
#pragma once

#include <string>
#include <string_view>

namespace tolvane::engine::documents {

std::string repair_text(std::string_view text);

}  // namespace tolvane::engine::documents
