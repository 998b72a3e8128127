// Query-string and percent decoding.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolvane::server::http {

// Decodes %XX escapes; with `plus_is_space`, '+' becomes ' ' (form encoding,
// which URLSearchParams uses). Malformed escapes are kept as they are.
std::string percent_decode(std::string_view in, bool plus_is_space);

// Splits "a=1&b=2" into decoded pairs, in order; repeated names are kept.
std::vector<std::pair<std::string, std::string>> parse_query(std::string_view query);

}  // namespace tolvane::server::http
