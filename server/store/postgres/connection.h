// Thin RAII over libpq: one connection, its prepared statements, and the
// mapping of PostgreSQL's errors onto DbError.
#pragma once

#include <libpq-fe.h>

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "store/error.h"

namespace tolvane::server::store::postgres {

struct ResultDeleter {
  void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

// Parameters as text (null for SQL NULL); PostgreSQL infers their types
// from where they stand in the statement.
using Params = std::vector<std::optional<std::string>>;

class Connection {
 public:
  explicit Connection(const std::string& url);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Runs statements without parameters; throws DbError on failure.
  void exec(const std::string& sql);
  // Runs one statement, prepared once per connection and reused.
  Result run(const std::string& sql, const Params& params);
  // Runs one statement without keeping it prepared (one-off statements).
  Result run_once(const std::string& sql, const Params& params);
  bool healthy() const { return PQstatus(conn_) == CONNECTION_OK && PQtransactionStatus(conn_) == PQTRANS_IDLE; }
  PGconn* handle() const { return conn_; }

 private:
  Result check(PGresult* r);
  PGconn* conn_ = nullptr;
  std::unordered_map<std::string, std::string> prepared_;
  unsigned long statement_seq_ = 0;
};

// The refusal of a write that could not get its turn: retryable.
DbError busy_error();

}  // namespace tolvane::server::store::postgres
