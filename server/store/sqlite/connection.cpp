/*
 * Wraps one SQLite handle. The constructor opens or creates the file and turns on WAL, foreign
 * keys and case-sensitive LIKE. exec runs statement text directly, while prepare hands out
 * statements from a cache keyed by SQL text, which trim_cache empties between transactions.
 */
#include "store/sqlite/connection.h"

#include "store/error.h"

namespace tolvane::server::store::sqlite {

Connection::Connection(const std::string& path) {
  int rc = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    // db_ can be null only when allocation failed; otherwise the failed handle must still be
    // closed.
    std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    db_ = nullptr;
    throw DbError("58000", "cannot open database " + path + ": " + msg);
  }
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, 10000);
  exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON; PRAGMA case_sensitive_like=ON;");
}

Connection::~Connection() {
  // Statements are finalized before the close, because SQLite refuses to close a handle while
  // statements are still open.
  cache_.clear();
  if (db_) sqlite3_close(db_);
}

void Connection::exec(const std::string& sql) {
  char* err = nullptr;
  int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    std::string msg = err ? err : sqlite3_errstr(rc);
    sqlite3_free(err);
    // Extended codes are on, so only the low byte is compared: SQLITE_BUSY_SNAPSHOT (517) masks to
    // SQLITE_BUSY (5).
    if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED) throw busy_error();
    throw DbError("XX000", msg);
  }
}

sqlite3_stmt* Connection::prepare(const std::string& sql) {
  auto it = cache_.find(sql);
  if (it != cache_.end()) {
    // A cached statement may still hold the bindings and cursor from its last use.
    sqlite3_reset(it->second.get());
    sqlite3_clear_bindings(it->second.get());
    return it->second.get();
  }
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
  if (rc != SQLITE_OK) raise(db_, rc);
  cache_.emplace(sql, std::unique_ptr<sqlite3_stmt, Finalizer>(stmt));
  return stmt;
}

void Connection::trim_cache() {
  // Ad-hoc filter shapes would otherwise pile up; called between transactions,
  // when no cached statement is in use.
  if (cache_.size() > 512) cache_.clear();
}

}  // namespace tolvane::server::store::sqlite
