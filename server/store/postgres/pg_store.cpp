/*
 * Implements the Store on PostgreSQL through libpq. PgStore keeps a pool of connections and a
 * catalog of tables, columns and unique keys read from pg_catalog. run opens a transaction, hands
 * a PgTransaction to the caller's work, then commits or rolls back; writers first pass the local
 * WriteGate and then take a transaction-scoped advisory lock. PgTransaction builds SQL only from
 * catalog names, passes every value as a numbered parameter through Binder, and converts result
 * cells back to JSON by column kind. migrate applies pending steps under a session advisory lock,
 * then reloads the catalog and empties the pool.
 */
#include "store/postgres/pg_store.h"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <set>

#include "common/clock.h"
#include "common/ids.h"
#include "common/json_text.h"
#include "store/postgres/connection.h"
#include "store/postgres/migrations.h"
#include "store/values.h"

namespace tolvane::server::store::postgres {

namespace json = boost::json;

namespace {

// Keys of the advisory locks every server takes: one for schema changes,
// one that writers hold for their whole transaction.
constexpr const char* kMigrationLock = "7407460001";
constexpr const char* kWriterLock = "7407460002";

// Wraps a name in double quotes and doubles any quote inside it, so a"b becomes "a""b" and is read
// as one identifier.
std::string quote_ident(const std::string& name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

// Unknown tables raise PostgreSQL's own undefined-table code (42P01), so callers see the same
// error whether the check fails here or in the database.
const Table& table_of(const Catalog& catalog, const std::string& name) {
  const Table* t = catalog.find(name);
  if (!t) throw DbError("42P01", "relation \"" + name + "\" does not exist");
  return *t;
}

// Every column name a request supplies passes through here before it reaches SQL; unknown names
// raise undefined-column (42703).
const Column& column_of(const Table& t, const std::string& name) {
  const Column* c = t.find(name);
  if (!c) throw DbError("42703", "column " + t.name + "." + name + " does not exist");
  return *c;
}

// Takes the text of format_type(); any type not listed, such as "character varying", is handled as
// text.
ColumnKind kind_from_pg_type(const std::string& type) {
  if (type == "uuid") return ColumnKind::uuid;
  if (type == "bigint" || type == "integer" || type == "smallint") return ColumnKind::integer;
  if (type == "numeric" || type == "double precision" || type == "real") return ColumnKind::number;
  if (type == "boolean") return ColumnKind::boolean;
  if (type == "jsonb" || type == "json") return ColumnKind::json;
  if (type == "timestamp with time zone") return ColumnKind::timestamp;
  if (type == "date") return ColumnKind::date;
  return ColumnKind::text;
}

// One value as the text PostgreSQL reads for the column's kind.
std::optional<std::string> to_param(const json::value& v, ColumnKind kind) {
  // JSON null produces no text, and the parameter list carries it as an empty value.
  if (v.is_null()) return std::nullopt;
  // For json columns, the whole value is serialised, so the string x is sent as "x" with its
  // quotes.
  if (kind == ColumnKind::json) return to_json(v);
  if (v.is_bool()) return std::string(v.get_bool() ? "true" : "false");
  if (v.is_int64()) return std::to_string(v.get_int64());
  if (v.is_uint64()) return std::to_string(v.get_uint64());
  // Doubles keep JSON's own number text.
  if (v.is_double()) return to_json(v);
  if (v.is_string()) {
    std::string s(v.get_string());
    // PostgreSQL text cannot hold NUL; say so rather than cut the value.
    if (s.find('\0') != std::string::npos) throw DbError("22021", "invalid byte sequence for encoding \"UTF8\": 0x00");
    return s;
  }
  // Arrays and objects bound to non-json columns are sent as their JSON text.
  return to_json(v);
}

// Collects parameters in order, and each add returns the placeholder for the value just pushed.
// For example, the third value becomes "$3", so the SQL text and the parameter list stay aligned
// as long as each SQL fragment is appended in the order its add ran. add converts through coerce
// and to_param for the column; add_raw takes text already prepared.
struct Binder {
  Params params;
  // "$n" of a value converted to the column's kind.
  std::string add(const Table& t, const Column& c, const json::value& v) {
    params.push_back(to_param(coerce(t, c, v), c.kind));
    return "$" + std::to_string(params.size());
  }
  std::string add_raw(std::optional<std::string> v) {
    params.push_back(std::move(v));
    return "$" + std::to_string(params.size());
  }
};

// Text without '.', 'e' or 'E' is parsed as a whole int64, so "42" gives 42. "12.50" falls through
// to strtod and gives 12.5. "12.00" gives 12.0, which is integral and below 9e15, so it comes back
// as int64 12. Digits too long for int64 fail from_chars and are read as a double.
json::value number_value(const char* text, int len) {
  std::string_view s(text, static_cast<std::size_t>(len));
  if (s.find_first_of(".eE") == std::string_view::npos) {
    std::int64_t i = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), i);
    if (r.ec == std::errc() && r.ptr == s.data() + s.size()) return json::value(i);
  }
  double d = std::strtod(std::string(s).c_str(), nullptr);
  // Integral amounts read back as integers, as they were written.
  if (std::floor(d) == d && std::fabs(d) < 9.0e15) return json::value(static_cast<std::int64_t>(d));
  return json::value(d);
}

// If normalize_timestamp does not accept the text, the database's text is returned unchanged.
std::string timestamp_text(const char* text, int len) {
  std::string_view s(text, static_cast<std::size_t>(len));
  auto n = normalize_timestamp(s);
  return n ? *n : std::string(s);
}

// Reads libpq's text format. Booleans arrive as 't' or 'f'. A json cell that fails to parse is
// returned as a plain string rather than raising an error.
json::value read_cell(const PGresult* r, int row, int col, ColumnKind kind) {
  if (PQgetisnull(r, row, col)) return nullptr;
  const char* text = PQgetvalue(r, row, col);
  int len = PQgetlength(r, row, col);
  switch (kind) {
    case ColumnKind::boolean:
      return json::value(text[0] == 't');
    case ColumnKind::integer:
    case ColumnKind::number:
      return number_value(text, len);
    case ColumnKind::json: {
      boost::system::error_code ec;
      json::value v = json::parse(json::string_view(text, static_cast<std::size_t>(len)), ec);
      if (ec) return json::value(json::string_view(text, static_cast<std::size_t>(len)));
      return v;
    }
    case ColumnKind::timestamp:
      return json::value(timestamp_text(text, len));
    default:
      return json::value(json::string_view(text, static_cast<std::size_t>(len)));
  }
}

// Writes JSON straight into out without building values, and must produce the same shapes as
// read_cell. Integer text is copied as is, with no int64 limit. Numeric text goes through
// number_value, so 12.00 is written as 12. jsonb text is already JSON and is copied verbatim.
void write_cell(std::string& out, const PGresult* r, int row, int col, ColumnKind kind) {
  if (PQgetisnull(r, row, col)) {
    out += "null";
    return;
  }
  const char* text = PQgetvalue(r, row, col);
  int len = PQgetlength(r, row, col);
  switch (kind) {
    case ColumnKind::boolean:
      out += text[0] == 't' ? "true" : "false";
      break;
    case ColumnKind::integer:
      out.append(text, static_cast<std::size_t>(len));
      break;
    case ColumnKind::number:
      append_json(out, number_value(text, len));
      break;
    case ColumnKind::json:
      out.append(text, static_cast<std::size_t>(len));
      break;
    case ColumnKind::timestamp:
      append_json_string(out, timestamp_text(text, len));
      break;
    default:
      append_json_string(out, std::string_view(text, static_cast<std::size_t>(len)));
  }
}

}  // namespace

// Borrows one connection and the store's catalog for the duration of a single run call; it holds
// references only, so it must not outlive that call.
class PgTransaction final : public Transaction {
 public:
  PgTransaction(Connection& c, const Catalog& catalog) : c_(c), catalog_(catalog) {}

  Rows select(const Select& q) override {
    std::string sql;
    Binder b;
    std::vector<const Column*> cols = select_sql(q, sql, b);
    return rows_of(c_.run(sql, b.params).get(), cols);
  }

  // Each key is encoded once, quoted and followed by a colon, for example "nom":. Result field i
  // is written under cols[i] because select_sql lists the columns in that same order. The return
  // value is the row count.
  std::size_t select_json(const Select& q, std::string& out) override {
    std::string sql;
    Binder b;
    std::vector<const Column*> cols = select_sql(q, sql, b);
    Result r = c_.run(sql, b.params);
    std::vector<std::string> keys;
    for (const Column* c : cols) {
      std::string k;
      append_json_string(k, c->name);
      keys.push_back(k + ":");
    }
    int n = PQntuples(r.get());
    out.push_back('[');
    for (int row = 0; row < n; ++row) {
      out += row ? ",{" : "{";
      for (std::size_t i = 0; i < cols.size(); ++i) {
        if (i) out.push_back(',');
        out += keys[i];
        write_cell(out, r.get(), row, static_cast<int>(i), cols[i]->kind);
      }
      out.push_back('}');
    }
    out.push_back(']');
    return static_cast<std::size_t>(n);
  }

  Rows insert(const Insert& q) override {
    const Table& t = table_of(catalog_, q.table);
    // With no conflict columns given, the table's primary key is the conflict target. Any mode
    // other than fail is checked against the catalog's unique keys before any SQL runs, raising
    // PostgreSQL's code 42P10.
    std::vector<std::string> conflict = q.conflict_columns.empty() ? t.primary_key : q.conflict_columns;
    if (q.on_conflict != OnConflict::fail) {
      for (const auto& c : conflict) column_of(t, c);
      if (!has_unique_on(t, conflict))
        throw DbError("42P10", "there is no unique or exclusion constraint matching the ON CONFLICT specification");
    }
    std::vector<const Column*> all = columns_of(t, {});
    Rows out;
    const std::string now = now_iso();
    // Runs one statement per row, and the returned rows are appended in input order.
    for (const Row& given : q.rows) {
      Row row = given;
      // Defaults of the API's conventions: a fresh id and the current time.
      if (const Column* id = t.find("id"); id && id->kind == ColumnKind::uuid && !row.contains("id") &&
                                           t.primary_key == std::vector<std::string>{"id"})
        row["id"] = new_uuid();
      // Every row of the call gets the same timestamp, and an explicit null is replaced as if the
      // key were missing.
      for (const char* ts : {"created_at", "updated_at"})
        if (t.has(ts) && (!row.contains(ts) || row.at(ts).is_null())) row[ts] = now;
      std::vector<const Column*> cols;
      Binder b;
      std::string names, marks;
      for (const auto& [key, value] : row) {
        const Column& c = column_of(t, std::string(key));
        cols.push_back(&c);
        names += (names.empty() ? "" : ",") + quote_ident(c.name);
        marks += (marks.empty() ? "" : ",") + b.add(t, c, value);
      }
      std::string sql = "INSERT INTO " + quote_ident(t.name) + " (" + names + ") VALUES (" + marks + ")";
      if (q.on_conflict != OnConflict::fail) {
        std::string targets;
        for (const auto& c : conflict) targets += (targets.empty() ? "" : ",") + quote_ident(c);
        std::string sets;
        // merge updates every supplied column except the conflict targets. A created_at filled in
        // here is skipped, so an existing row keeps its creation time. If nothing is left to set
        // (only key columns were given), the row is left as it is with DO NOTHING.
        if (q.on_conflict == OnConflict::merge) {
          for (const Column* c : cols) {
            if (std::find(conflict.begin(), conflict.end(), c->name) != conflict.end()) continue;
            if (c->name == "created_at" && !given.contains("created_at")) continue;
            sets += (sets.empty() ? "" : ",") + quote_ident(c->name) + "=excluded." + quote_ident(c->name);
          }
        }
        sql += " ON CONFLICT (" + targets + ")" + (sets.empty() ? " DO NOTHING" : " DO UPDATE SET " + sets);
      }
      // Without RETURNING the result has no tuples, so rows_of adds nothing for this row.
      if (q.returning) sql += returning(all);
      Rows r = rows_of(c_.run(sql, b.params).get(), all);
      for (auto& x : r) out.push_back(std::move(x));
    }
    return out;
  }

  Rows update(const Update& q) override {
    const Table& t = table_of(catalog_, q.table);
    if (q.values.empty()) throw DbError("PGRST102", "Empty or invalid json");
    Binder b;
    std::string sets;
    for (const auto& [key, value] : q.values) {
      const Column& c = column_of(t, std::string(key));
      sets += (sets.empty() ? "" : ",") + quote_ident(c.name) + "=" + b.add(t, c, value);
    }
    // Filter values are bound after the SET values, so their placeholders continue the numbering.
    // With no filters the statement has no WHERE and updates every row.
    std::string sql = "UPDATE " + quote_ident(t.name) + " SET " + sets + where(t, q.filters, b);
    std::vector<const Column*> all = columns_of(t, {});
    if (q.returning) sql += returning(all);
    return rows_of(c_.run(sql, b.params).get(), all);
  }

  Rows remove(const Delete& q) override {
    const Table& t = table_of(catalog_, q.table);
    Binder b;
    // With no filters, where() returns an empty string and every row of the table is deleted.
    std::string sql = "DELETE FROM " + quote_ident(t.name) + where(t, q.filters, b);
    std::vector<const Column*> all = columns_of(t, {});
    if (q.returning) sql += returning(all);
    return rows_of(c_.run(sql, b.params).get(), all);
  }

  // One statement: the row lock taken by ON CONFLICT makes concurrent
  // callers, on any server, line up and each get its own value.
  std::int64_t increment(const Increment& q) override {
    const Table& t = table_of(catalog_, q.table);
    const Column& target = column_of(t, q.column);
    Binder b;
    std::string names, marks, keys;
    for (const auto& [key, value] : q.key) {
      const Column& c = column_of(t, std::string(key));
      // names and marks keep a trailing comma so the target column follows directly.
      names += quote_ident(c.name) + ",";
      marks += b.add(t, c, value) + ",";
      keys += (keys.empty() ? "" : ",") + quote_ident(c.name);
    }
    std::string now = now_iso();
    std::string extra_names, extra_marks, extra_sets;
    for (const char* ts : {"created_at", "updated_at"}) {
      if (!t.has(ts)) continue;
      extra_names += std::string(",") + quote_ident(ts);
      extra_marks += "," + b.add_raw(now);
    }
    if (t.has("updated_at")) extra_sets = ",\"updated_at\"=excluded.\"updated_at\"";
    std::string col = quote_ident(target.name);
    // Example: key {user_id, cle} on compteurs, target valeur, with both timestamps: INSERT INTO
    // "compteurs" AS t ("user_id","cle","valeur","created_at","updated_at") VALUES ($1,$2,1,$3,$4)
    // ON CONFLICT ("user_id","cle") DO UPDATE SET
    // "valeur"=t."valeur"+1,"updated_at"=excluded."updated_at" RETURNING "valeur". The first call
    // returns 1 and the next returns 2.
    std::string sql = "INSERT INTO " + quote_ident(t.name) + " AS t (" + names + col + extra_names + ") VALUES (" + marks +
                      "1" + extra_marks + ") ON CONFLICT (" + keys + ") DO UPDATE SET " + col + "=t." + col + "+1" +
                      extra_sets + " RETURNING " + col;
    Rows r = rows_of(c_.run(sql, b.params).get(), {&target});
    const json::value& v = r.at(0).at(target.name);
    // number_value yields a double once the value exceeds int64; that case is refused with 22003
    // instead of being truncated.
    if (!v.is_int64()) throw DbError("22003", "value out of range for type bigint");
    return v.get_int64();
  }

  std::int64_t count(const std::string& table, const std::vector<Filter>& filters) override {
    const Table& t = table_of(catalog_, table);
    Binder b;
    std::string sql = "SELECT count(*) AS n FROM " + quote_ident(t.name) + where(t, filters, b);
    // A throwaway column describes the count, so rows_of reads it as an integer.
    Column n{"n", ColumnKind::integer};
    Rows r = rows_of(c_.run(sql, b.params).get(), {&n});
    return r.at(0).at("n").as_int64();
  }

 private:
  // Fills sql and b, and returns the selected columns in SELECT order for the readers. Order
  // columns are checked against the catalog. Without an explicit choice, ascending sorts put NULLs
  // last and descending sorts put them first. Negative limits and offsets are clamped to 0 and
  // bound after the filter values.
  std::vector<const Column*> select_sql(const Select& q, std::string& sql, Binder& b) {
    const Table& t = table_of(catalog_, q.table);
    std::vector<const Column*> cols = columns_of(t, q.columns);
    sql = "SELECT ";
    for (std::size_t i = 0; i < cols.size(); ++i) sql += (i ? "," : "") + quote_ident(cols[i]->name);
    sql += " FROM " + quote_ident(t.name);
    sql += where(t, q.filters, b);
    if (!q.orders.empty()) {
      sql += " ORDER BY ";
      for (std::size_t i = 0; i < q.orders.size(); ++i) {
        const Order& o = q.orders[i];
        column_of(t, o.column);
        sql += (i ? "," : "") + quote_ident(o.column) + (o.ascending ? " ASC" : " DESC");
        bool nulls_first = o.nulls_first.value_or(!o.ascending);
        sql += nulls_first ? " NULLS FIRST" : " NULLS LAST";
      }
    }
    if (q.limit) sql += " LIMIT " + b.add_raw(std::to_string(std::max<std::int64_t>(*q.limit, 0)));
    if (q.offset) sql += " OFFSET " + b.add_raw(std::to_string(std::max<std::int64_t>(*q.offset, 0)));
    if (q.for_update) sql += " FOR UPDATE";
    return cols;
  }

  // An empty name list means every column, in catalog order.
  std::vector<const Column*> columns_of(const Table& t, const std::vector<std::string>& names) {
    std::vector<const Column*> out;
    if (names.empty()) {
      for (const auto& c : t.columns) out.push_back(&c);
    } else {
      for (const auto& n : names) out.push_back(&column_of(t, n));
    }
    return out;
  }

  // Compares column sets, so order is ignored: {cle, user_id} matches the primary key (user_id,
  // cle).
  static bool has_unique_on(const Table& t, const std::vector<std::string>& cols) {
    std::set<std::string> want(cols.begin(), cols.end());
    if (std::set<std::string>(t.primary_key.begin(), t.primary_key.end()) == want) return true;
    for (const auto& u : t.uniques)
      if (std::set<std::string>(u.columns.begin(), u.columns.end()) == want) return true;
    return false;
  }

  static std::string returning(const std::vector<const Column*>& all) {
    std::string s = " RETURNING ";
    for (std::size_t i = 0; i < all.size(); ++i) s += (i ? "," : "") + quote_ident(all[i]->name);
    return s;
  }

  // Filters are joined with AND. Each column is checked against the catalog, and every value goes
  // through the Binder.
  std::string where(const Table& t, const std::vector<Filter>& filters, Binder& b) {
    if (filters.empty()) return "";
    std::string sql = " WHERE ";
    for (std::size_t i = 0; i < filters.size(); ++i) {
      const Filter& f = filters[i];
      const Column& c = column_of(t, f.column);
      std::string col = quote_ident(c.name);
      // Pattern matching reads any column as text, as SQLite does.
      std::string as_text = c.kind == ColumnKind::text ? col : col + "::text";
      std::string cond;
      auto one = [&]() -> const json::value& {
        if (f.values.size() != 1) throw DbError("PGRST100", "filter on " + c.name + " needs one value");
        return f.values[0];
      };
      // '*' becomes '%', so "dup*" matches anything starting with dup. ESCAPE '\' below lets a
      // backslash mark a literal % or _.
      auto like_pattern = [&](const json::value& v) {
        if (!v.is_string()) throw DbError("22P02", "like pattern must be text");
        std::string p(v.get_string());
        for (auto& ch : p)
          if (ch == '*') ch = '%';
        return to_param(json::value(p), ColumnKind::text);
      };
      switch (f.op) {
        case Op::eq: cond = col + "=" + b.add(t, c, one()); break;
        case Op::neq: cond = col + "<>" + b.add(t, c, one()); break;
        case Op::gt: cond = col + ">" + b.add(t, c, one()); break;
        case Op::gte: cond = col + ">=" + b.add(t, c, one()); break;
        case Op::lt: cond = col + "<" + b.add(t, c, one()); break;
        case Op::lte: cond = col + "<=" + b.add(t, c, one()); break;
        case Op::like: cond = as_text + " LIKE " + b.add_raw(like_pattern(one())) + "::text ESCAPE '\\'"; break;
        case Op::ilike:
          cond = "lower(" + as_text + ") LIKE lower(" + b.add_raw(like_pattern(one())) + "::text) ESCAPE '\\'";
          break;
        case Op::in:
          // An empty list matches nothing, written as false because IN () is not valid SQL.
          if (f.values.empty()) {
            cond = "false";
          } else {
            cond = col + " IN (";
            for (std::size_t k = 0; k < f.values.size(); ++k) cond += (k ? "," : "") + b.add(t, c, f.values[k]);
            cond += ")";
          }
          break;
        case Op::is: {
          const json::value& v = one();
          if (v.is_null()) cond = col + " IS NULL";
          else if (v.is_bool()) cond = col + (v.get_bool() ? " IS TRUE" : " IS FALSE");
          else throw DbError("PGRST100", "is. accepts null, true or false");
          break;
        }
      }
      // Negation wraps the whole condition, so a negated IN still holds its own parentheses.
      if (f.negate) cond = "NOT (" + cond + ")";
      sql += (i ? " AND " : "") + cond;
    }
    return sql;
  }

  // Cells are read by position, so cols must list columns in the statement's SELECT or RETURNING
  // order. The field count is the smaller of the two sizes, so a mismatch cannot index past either
  // one.
  static Rows rows_of(const PGresult* r, const std::vector<const Column*>& cols) {
    Rows rows;
    int n = PQntuples(r);
    int fields = std::min(PQnfields(r), static_cast<int>(cols.size()));
    rows.reserve(static_cast<std::size_t>(n));
    for (int row = 0; row < n; ++row) {
      Row out;
      out.reserve(static_cast<std::size_t>(fields));
      for (int i = 0; i < fields; ++i) out.emplace(cols[i]->name, read_cell(r, row, i, cols[i]->kind));
      rows.push_back(std::move(out));
    }
    return rows;
  }

  Connection& c_;
  const Catalog& catalog_;
};

// Loads the catalog once through a pooled connection, so catalog() is filled before any
// transaction runs.
PgStore::PgStore(std::string url, std::chrono::milliseconds write_wait) : url_(std::move(url)), write_wait_(write_wait) {
  auto c = acquire();
  load_catalog(*c);
  release(std::move(c));
}

PgStore::~PgStore() = default;

// Takes the most recently released connection. A new one is opened outside the lock, so a slow
// connect does not hold up other threads using the pool.
std::unique_ptr<Connection> PgStore::acquire() {
  {
    std::lock_guard<std::mutex> lock(pool_mutex_);
    if (!pool_.empty()) {
      auto c = std::move(pool_.back());
      pool_.pop_back();
      return c;
    }
  }
  return std::make_unique<Connection>(url_);
}

void PgStore::release(std::unique_ptr<Connection> c) {
  // A connection lost or left inside a transaction is not handed out again.
  if (!c->healthy()) return;
  std::lock_guard<std::mutex> lock(pool_mutex_);
  pool_.push_back(std::move(c));
}

void PgStore::run(bool writing, const std::function<void(Transaction&)>& work) {
  // Services were written for writers that take turns (SQLite's one
  // writer); one lock held to the end of each write transaction gives them
  // the same turns across every server of the database.
  const std::string begin = writing ? "BEGIN; SET LOCAL lock_timeout = '" + std::to_string(write_wait_.count()) +
                                          "ms'; SELECT pg_advisory_xact_lock(" + kWriterLock + ")"
                                    : "BEGIN ISOLATION LEVEL REPEATABLE READ";
  // The turn is kept until run returns, covering begin, work and commit.
  std::optional<WriteGate::Turn> turn;
  if (writing) {
    turn = write_gate_.enter(WriterScope::current(), write_wait_);
    // A writer refused by the local gate fails before touching any connection.
    if (!turn) throw busy_error();
  }
  std::unique_ptr<Connection> c;
  // At most two attempts: a second failure, or any failure on a connection still alive, is
  // rethrown.
  for (int attempt = 0;; ++attempt) {
    c = acquire();
    try {
      c->exec(begin);
      break;
    } catch (const DbError&) {
      // A pooled connection the database closed (a restart, an idle
      // timeout) is only found out when used: nothing was done yet, so the
      // transaction starts again once on a new connection.
      bool lost = PQstatus(c->handle()) != CONNECTION_OK;
      if (!lost) {
        try {
          c->exec("ROLLBACK");
        } catch (...) {
        }
        release(std::move(c));
      }
      if (!lost || attempt > 0) throw;
      std::lock_guard<std::mutex> lock(pool_mutex_);
      pool_.clear();  // its neighbours are likely closed as well
    }
  }
  // A failed COMMIT also lands in the catch. ROLLBACK is sent only when the connection is up and
  // still inside a transaction. Either way the connection is released, and release decides whether
  // it returns to the pool.
  try {
    PgTransaction tx(*c, catalog_);
    work(tx);
    c->exec("COMMIT");
  } catch (...) {
    try {
      if (PQstatus(c->handle()) == CONNECTION_OK && PQtransactionStatus(c->handle()) != PQTRANS_IDLE) c->exec("ROLLBACK");
    } catch (...) {
    }
    release(std::move(c));
    throw;
  }
  release(std::move(c));
}

void PgStore::read(const std::function<void(Transaction&)>& work) { run(false, work); }
void PgStore::write(const std::function<void(Transaction&)>& work) { run(true, work); }

int PgStore::migrate() {
  // A fresh connection: statements prepared before the schema changed are
  // not reused, and servers starting together migrate one after the other.
  Connection c(url_);
  // The session lock is released on both the failure path and the success path below.
  c.exec(std::string("SELECT pg_advisory_lock(") + kMigrationLock + ")");
  int version = 0;
  try {
    c.exec("CREATE TABLE IF NOT EXISTS schema_migrations (version BIGINT PRIMARY KEY, applied_at TEXT NOT NULL)");
    for (const Migration& m : migrations()) {
      // Each version is checked on its own. A step and its record row commit together, so a
      // failing step rolls back alone and leaves earlier steps applied.
      Result done = c.run_once("SELECT 1 FROM schema_migrations WHERE version = $1", {std::to_string(m.version)});
      if (PQntuples(done.get()) == 0) {
        c.exec("BEGIN");
        try {
          c.exec(m.sql);
          c.run_once("INSERT INTO schema_migrations (version, applied_at) VALUES ($1, $2)",
                     {std::to_string(m.version), now_iso()});
          c.exec("COMMIT");
        } catch (...) {
          c.exec("ROLLBACK");
          throw;
        }
      }
      version = m.version;
    }
    // The catalog is reread so that new tables and columns become usable.
    load_catalog(c);
  } catch (...) {
    c.exec(std::string("SELECT pg_advisory_unlock(") + kMigrationLock + ")");
    throw;
  }
  c.exec(std::string("SELECT pg_advisory_unlock(") + kMigrationLock + ")");
  std::lock_guard<std::mutex> lock(pool_mutex_);
  pool_.clear();
  // Returns the last version in the list, or 0 if the list is empty.
  return version;
}

// Rebuilds the whole catalog and then replaces the old one in a single assignment at the end.
void PgStore::load_catalog(Connection& c) {
  Catalog cat;
  // Only ordinary and partitioned tables of the current schema are read, sorted by name.
  Result tables = c.run_once(
      "SELECT c.oid::text, c.relname FROM pg_class c WHERE c.relnamespace = current_schema()::regnamespace"
      " AND c.relkind IN ('r', 'p') ORDER BY c.relname",
      {});
  for (int i = 0; i < PQntuples(tables.get()); ++i) {
    std::string oid = PQgetvalue(tables.get(), i, 0);
    Table t;
    t.name = PQgetvalue(tables.get(), i, 1);
    // Columns come in declaration order, skipping system and dropped columns.
    Result cols = c.run_once(
        "SELECT a.attname, format_type(a.atttypid, NULL), a.attnotnull, a.atthasdef FROM pg_attribute a"
        " WHERE a.attrelid = $1::oid AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum",
        {oid});
    for (int k = 0; k < PQntuples(cols.get()); ++k) {
      Column col;
      col.name = PQgetvalue(cols.get(), k, 0);
      col.kind = kind_from_pg_type(PQgetvalue(cols.get(), k, 1));
      col.not_null = PQgetvalue(cols.get(), k, 2)[0] == 't';
      col.has_default = PQgetvalue(cols.get(), k, 3)[0] == 't';
      t.columns.push_back(std::move(col));
    }
    // Only unique indexes without a predicate are read; partial ones are left out. Column names
    // are joined with commas in index key order.
    Result idx = c.run_once(
        "SELECT ic.relname, i.indisprimary,"
        " (SELECT string_agg(a.attname, ',' ORDER BY k.o) FROM unnest(i.indkey) WITH ORDINALITY k(n, o)"
        "  JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = k.n)"
        " FROM pg_index i JOIN pg_class ic ON ic.oid = i.indexrelid"
        " WHERE i.indrelid = $1::oid AND i.indisunique AND i.indpred IS NULL ORDER BY ic.relname",
        {oid});
    for (int k = 0; k < PQntuples(idx.get()); ++k) {
      std::vector<std::string> names;
      std::string list = PQgetvalue(idx.get(), k, 2);
      std::size_t start = 0;
      // Splits the comma-joined names: "user_id,numero" gives {"user_id", "numero"}, and an empty
      // list gives no names.
      while (start <= list.size() && !list.empty()) {
        std::size_t comma = list.find(',', start);
        names.push_back(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
      if (PQgetvalue(idx.get(), k, 1)[0] == 't') {
        t.primary_key = std::move(names);
      } else {
        t.uniques.push_back(UniqueConstraint{PQgetvalue(idx.get(), k, 0), std::move(names)});
      }
    }
    cat.tables.emplace(t.name, std::move(t));
  }
  catalog_ = std::move(cat);
}

}  // namespace tolvane::server::store::postgres
