// Identifiers: random UUIDs (version 4) and their check.
#pragma once

#include <string>
#include <string_view>

namespace tolvane::server {

std::string new_uuid();
bool is_uuid(std::string_view text);
// Random bytes as lower-case hex text (2 characters a byte).
std::string random_hex(std::size_t bytes);

}  // namespace tolvane::server
