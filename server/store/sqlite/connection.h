// Thin RAII over the SQLite C API: one connection and its cached statements.
#pragma once

#include <sqlite3.h>

#include <map>
#include <memory>
#include <string>

#include "store/error.h"

namespace tolvane::server::store::sqlite {

class Connection {
 public:
  explicit Connection(const std::string& path);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  sqlite3* handle() const { return db_; }
  // Runs statements without results; throws DbError on failure.
  void exec(const std::string& sql);
  // A prepared statement, cached for the connection's life, reset and cleared.
  sqlite3_stmt* prepare(const std::string& sql);
  void trim_cache();

 private:
  struct Finalizer {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
  };
  sqlite3* db_ = nullptr;
  std::map<std::string, std::unique_ptr<sqlite3_stmt, Finalizer>> cache_;
};

// The refusal of a write that could not get its turn: retryable.
DbError busy_error();

// Throws the DbError matching the connection's last error.
[[noreturn]] void raise(sqlite3* db, int rc);

}  // namespace tolvane::server::store::sqlite
