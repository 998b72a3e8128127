// Which tables the table API exposes, whose rows they are, and which
// columns point at other rows of the same owner.
#pragma once

#include <string>
#include <vector>

namespace tolvane::server::rest {

struct Reference {
  std::string column;
  std::string table;  // the row named must be the caller's own, by `id`
};

struct TablePolicy {
  std::string table;
  std::string owner_column;  // holds the owner's user id
  bool writable = true;      // false: read-only through the API
  std::vector<Reference> references;
};

// Null for a table the API does not expose (accounts, files, operators...).
const TablePolicy* policy_for(const std::string& table);

}  // namespace tolvane::server::rest
