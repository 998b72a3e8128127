// The database behind one interface. Services describe what they want as
// plain query records; an implementation (SQLite today, PostgreSQL later)
// turns them into its own SQL with every value bound, never pasted.
#pragma once

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "store/catalog.h"
#include "store/error.h"

namespace tolvane::server::store {

using Row = boost::json::object;
using Rows = std::vector<Row>;

enum class Op { eq, neq, gt, gte, lt, lte, like, ilike, in, is };

// One condition on a column. Values are JSON; text is converted to the
// column's kind ("12" for a number, "true" for a boolean), as a database would.
// For `is`, the value is null, true or false.
struct Filter {
  std::string column;
  Op op = Op::eq;
  bool negate = false;
  std::vector<boost::json::value> values;
};

// The common case: column = value.
inline Filter eq(std::string column, boost::json::value value) {
  return Filter{std::move(column), Op::eq, false, {std::move(value)}};
}

// A text column of a row read back, empty when null or absent.
inline std::string text_field(const Row& row, const char* column) {
  auto* v = row.if_contains(column);
  return v && v->is_string() ? std::string(v->get_string()) : std::string();
}

struct Order {
  std::string column;
  bool ascending = true;
  std::optional<bool> nulls_first;  // database default when unset
};

struct Select {
  std::string table;
  std::vector<std::string> columns;  // empty: every column
  std::vector<Filter> filters;
  std::vector<Order> orders;
  std::optional<std::int64_t> limit;
  std::optional<std::int64_t> offset;
  bool for_update = false;  // lock the rows read until the transaction ends
};

enum class OnConflict { fail, merge, ignore };

struct Insert {
  std::string table;
  Rows rows;
  // Columns written. A column of this list missing from a row takes its
  // default (as PostgREST's missing=default); empty: the union of the rows' keys.
  std::vector<std::string> columns;
  OnConflict on_conflict = OnConflict::fail;
  std::vector<std::string> conflict_columns;  // the primary key when empty
  bool returning = false;
};

struct Update {
  std::string table;
  Row values;
  std::vector<Filter> filters;
  bool returning = false;
};

struct Delete {
  std::string table;
  std::vector<Filter> filters;
  bool returning = false;
};

// Adds 1 to `column` of the row whose key columns equal `key`, creating it
// with 1 when absent; returns the new value. Atomic.
struct Increment {
  std::string table;
  Row key;
  std::string column;
};

class Transaction {
 public:
  virtual ~Transaction() = default;
  virtual Rows select(const Select& q) = 0;
  virtual Rows insert(const Insert& q) = 0;
  virtual Rows update(const Update& q) = 0;
  virtual Rows remove(const Delete& q) = 0;
  virtual std::int64_t increment(const Increment& q) = 0;
  virtual std::int64_t count(const std::string& table, const std::vector<Filter>& filters) = 0;
  // The rows of `q` as a JSON array appended to `out`, written without
  // building row objects (large reads); returns how many rows.
  virtual std::size_t select_json(const Select& q, std::string& out) = 0;
};

class Store {
 public:
  virtual ~Store() = default;
  virtual const Catalog& catalog() const = 0;
  // Runs `work` in a read transaction (a consistent snapshot).
  virtual void read(const std::function<void(Transaction&)>& work) = 0;
  // Runs `work` in a write transaction: committed when it returns, rolled
  // back when it throws (the exception is passed on). Writers are serialised.
  virtual void write(const std::function<void(Transaction&)>& work) = 0;
  // Applies pending schema migrations; returns the schema version reached.
  virtual int migrate() = 0;
  virtual std::string engine_name() const = 0;
};

}  // namespace tolvane::server::store
