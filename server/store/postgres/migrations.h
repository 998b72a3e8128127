// Schema of the PostgreSQL database: the same tables, columns, kinds and
// constraint names as the SQLite one, step for step, in PostgreSQL's dialect.
// A step is never edited once released.
#pragma once

#include <string>
#include <vector>

namespace tolvane::server::store::postgres {

struct Migration {
  int version;
  std::string sql;
};

// The steps written here, then every later SQLite step in translation, so
// that a column added for SQLite reaches PostgreSQL too.
const std::vector<Migration>& migrations();

// A SQLite step in PostgreSQL's dialect: 64-bit integers, boolean defaults
// written as booleans. Anything else must already be common SQL.
std::string translate_sqlite_step(const std::string& sql);

}  // namespace tolvane::server::store::postgres
