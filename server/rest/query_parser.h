// The table API's query grammar: select, filters, order, limit, offset,
// on_conflict, columns. Parsed into store records; nothing here is ever
// pasted into SQL.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/store.h"

namespace tolvane::server::rest {

struct ParsedQuery {
  std::vector<std::string> select;  // empty: every column
  std::vector<store::Filter> filters;
  std::vector<store::Order> orders;
  std::optional<std::int64_t> limit;
  std::optional<std::int64_t> offset;
  std::vector<std::string> on_conflict;
  std::vector<std::string> columns;  // insert: keys to take from each row
};

// Throws ApiError (400, PGRST100) on a malformed or unsupported query.
ParsedQuery parse_query(const std::vector<std::pair<std::string, std::string>>& params);

// Splits "a,b,\"c,d\"" on commas outside double quotes, unquoting.
std::vector<std::string> split_list(std::string_view text);

}  // namespace tolvane::server::rest
