// The local SQLite store: databases named "sqlite:FILE" in one folder, each
// given the migrations registered for its name, each migration once.
#pragma once

#include <sqlite3.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tolvane::shell::store {

struct Migration {
  int version;
  std::string description;
  std::string sql;
};

class LocalStore {
 public:
  // The folder is created when missing. Throws std::runtime_error.
  explicit LocalStore(std::string folder);
  ~LocalStore();
  LocalStore(const LocalStore&) = delete;
  LocalStore& operator=(const LocalStore&) = delete;

  void add_migration(const std::string& identifier, Migration migration);
  // Opens (creating) the database and applies its pending migrations.
  // Throws std::runtime_error for a malformed identifier or a failure.
  void open(const std::string& identifier);

  // The file of an identifier ("sqlite:brelane.db" -> folder/brelane.db).
  std::string file_of(const std::string& identifier) const;

 private:
  struct Closer {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
  };
  std::string folder_;
  std::map<std::string, std::vector<Migration>> migrations_;
  std::map<std::string, std::unique_ptr<sqlite3, Closer>> open_;
};

// Version 1, "schema_initial": the local form of clients, quotes, invoices,
// work sites, the profile and the counters.
Migration initial_schema();

}  // namespace tolvane::shell::store
