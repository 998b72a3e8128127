// Operators' commands for hosting: a consistent copy of the database, and
// moving every row and file from one database to another.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "store/store.h"

namespace tolvane::server::hosting {

// Opens the store at `url`: sqlite:PATH or postgresql://…
std::unique_ptr<store::Store> open_store_at(const std::string& url);

// Writes a copy of the database to `file` while servers keep running:
// SQLite's online backup, or pg_dump's custom format for PostgreSQL.
// Throws std::runtime_error.
void backup(const std::string& database_url, const std::string& file);

struct MigrationReport {
  std::string text;  // one line per table: name and rows on both sides
  bool ok = true;
};

// Copies every row of `from` into `to` (migrated, and empty), and checks
// that each table holds as many rows on both sides. When `files_from` and
// `files_to` differ, the stored files are copied too and counted against
// the records.
MigrationReport migrate(store::Store& from, store::Store& to, const std::string& files_from, const std::string& files_to);

}  // namespace tolvane::server::hosting
