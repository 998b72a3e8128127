// Schema of the PostgreSQL database: the same tables, columns, kinds and
// constraint names as the SQLite one, step for step, in PostgreSQL's dialect.
// A step is never edited once released.
#pragma once

#include <vector>

namespace tolvane::server::store::postgres {

struct Migration {
  int version;
  const char* sql;
};

const std::vector<Migration>& migrations();

}  // namespace tolvane::server::store::postgres
