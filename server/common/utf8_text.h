// Texts echoed back in replies (a table, function or bucket name taken from
// the path) may hold any bytes; JSON carries only well-formed UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace tolvane::server {

// `text` with each byte that does not start a well-formed UTF-8 sequence
// (overlong forms, surrogates and code points past U+10FFFF included)
// replaced by U+FFFD.
std::string valid_utf8_text(std::string_view text);

}  // namespace tolvane::server
