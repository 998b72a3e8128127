/*
 * Wraps one libpq connection: opening it with fixed session settings, running statements prepared
 * or one-off, and turning failed results into DbError. check() is the single gate for results;
 * exec, run and run_once all pass through it, so lock timeouts, deadlocks and serialization
 * failures all surface as the retryable busy_error.
 */
#include "store/postgres/connection.h"

#include <cstring>

namespace tolvane::server::store::postgres {

namespace {

std::string field(const PGresult* r, int code) {
  const char* v = PQresultErrorField(r, code);
  return v ? v : "";
}

}  // namespace

DbError busy_error() {
  return DbError("40001", "Le serveur est très sollicité : réessayez dans quelques instants.");
}

Connection::Connection(const std::string& url) {
  conn_ = PQconnectdb(url.c_str());
  if (PQstatus(conn_) != CONNECTION_OK) {
    // Trailing newlines and spaces are trimmed from libpq's message before it goes into the error.
    std::string msg = PQerrorMessage(conn_);
    while (!msg.empty() && (msg.back() == '\n' || msg.back() == ' ')) msg.pop_back();
    PQfinish(conn_);
    conn_ = nullptr;
    throw DbError("08001", "connexion a PostgreSQL impossible : " + msg);
  }
  // Values cross the wire as text in one known form: UTC, ISO dates, UTF-8,
  // and numbers with every digit.
  exec("SET TIME ZONE 'UTC'; SET DateStyle = 'ISO, YMD'; SET client_encoding = 'UTF8'; SET extra_float_digits = 3;"
       " SET standard_conforming_strings = on");
}

Connection::~Connection() {
  if (conn_) PQfinish(conn_);
}

Result Connection::check(PGresult* raw) {
  Result r(raw);
  // A null result means libpq produced none at all, treated as a lost connection (08006).
  if (!r) throw DbError("08006", PQerrorMessage(conn_));
  auto status = PQresultStatus(r.get());
  if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return r;
  std::string code = field(r.get(), PG_DIAG_SQLSTATE);
  std::string message = field(r.get(), PG_DIAG_MESSAGE_PRIMARY);
  if (message.empty()) message = PQerrorMessage(conn_);
  // With no SQLSTATE, a live connection yields the generic XX000 and a dead one 08006.
  if (code.empty()) code = PQstatus(conn_) == CONNECTION_OK ? "XX000" : "08006";
  // A writer that waited too long for its turn, or a conflict between
  // servers: the client may try again.
  if (code == "55P03" || code == "40P01" || code == "40001") throw busy_error();
  throw DbError(code, message, field(r.get(), PG_DIAG_MESSAGE_DETAIL), field(r.get(), PG_DIAG_MESSAGE_HINT));
}

void Connection::exec(const std::string& sql) { check(PQexec(conn_, sql.c_str())); }

namespace {

struct RawParams {
  std::vector<const char*> values;
  explicit RawParams(const Params& p) {
    values.reserve(p.size());
    // A null optional becomes a null pointer, which libpq sends as SQL NULL; the pointers borrow
    // from params, which must outlive the call.
    for (const auto& v : p) values.push_back(v ? v->c_str() : nullptr);
  }
};

}  // namespace

Result Connection::run(const std::string& sql, const Params& params) {
  auto it = prepared_.find(sql);
  if (it == prepared_.end()) {
    // Queries are built from requests; keep the set a connection holds bounded.
    if (prepared_.size() >= 512 && PQtransactionStatus(conn_) != PQTRANS_INERROR) {
      exec("DEALLOCATE ALL");
      prepared_.clear();
    }
    // The counter keeps counting after a reset, so statement names never repeat on this
    // connection.
    std::string name = "s" + std::to_string(++statement_seq_);
    check(PQprepare(conn_, name.c_str(), sql.c_str(), 0, nullptr));
    it = prepared_.emplace(sql, std::move(name)).first;
  }
  RawParams raw(params);
  return check(PQexecPrepared(conn_, it->second.c_str(), static_cast<int>(raw.values.size()), raw.values.data(), nullptr,
                              nullptr, 0));
}

Result Connection::run_once(const std::string& sql, const Params& params) {
  RawParams raw(params);
  return check(PQexecParams(conn_, sql.c_str(), static_cast<int>(raw.values.size()), nullptr, raw.values.data(), nullptr,
                            nullptr, 0));
}

}  // namespace tolvane::server::store::postgres
