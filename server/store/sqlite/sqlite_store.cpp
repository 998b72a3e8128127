/*
 * Turns structured select, insert, update, delete, increment and count requests into parameterised
 * SQLite statements, checked against a catalog read from the database itself, and returns rows as
 * JSON values or as JSON text. SqliteStore owns a pool of connections, a write gate for writers
 * and that catalog. Its run takes a connection, opens a transaction, hands a SqliteTransaction to
 * the caller's work, then commits or rolls back and returns the connection to the pool.
 * SqliteTransaction builds SQL with quoted identifiers and ? placeholders whose values a Binder
 * collects in the same order, then steps the statement and converts each cell by its column kind.
 * SQLite failures become DbError with SQL-style state codes, and migrate applies the numbered
 * steps and reloads the catalog.
 */
#include "store/sqlite/sqlite_store.h"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <algorithm>
#include <charconv>
#include <set>
#include <sstream>

#include "common/clock.h"
#include "common/json_text.h"
#include "common/ids.h"
#include "store/sqlite/connection.h"
#include "store/sqlite/migrations.h"
#include "store/values.h"

namespace tolvane::server::store::sqlite {

namespace json = boost::json;

namespace {

// Doubles each embedded quote, so a name stays a single identifier whatever it holds: a"b becomes
// "a""b".
std::string quote_ident(const std::string& name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

// Every statement builder resolves its table here, so an unknown name throws 42P01 before any SQL
// is built.
const Table& table_of(const Catalog& catalog, const std::string& name) {
  const Table* t = catalog.find(name);
  if (!t) throw DbError("42P01", "relation \"" + name + "\" does not exist");
  return *t;
}

// Unknown columns throw 42703 naming table.column; builders also call this only to validate a
// name.
const Column& column_of(const Table& t, const std::string& name) {
  const Column* c = t.find(name);
  if (!c) throw DbError("42703", "column " + t.name + "." + name + " does not exist");
  return *c;
}

// Values to bind, in placeholder order, already converted to the column kind.
struct Binder {
  // Parallel vectors: values[i] and kinds[i] belong to placeholder i + 1.
  std::vector<json::value> values;
  std::vector<ColumnKind> kinds;
  void add(const Table& t, const Column& c, const json::value& v) {
    values.push_back(coerce(t, c, v));
    kinds.push_back(c.kind);
  }
  // For values not taken from a row, such as LIMIT, OFFSET, like patterns and timestamps; they
  // skip coercion and are bound as given.
  void add_raw(json::value v, ColumnKind kind) {
    values.push_back(std::move(v));
    kinds.push_back(kind);
  }
};

// Placeholders are 1-based, hence idx = i + 1. The json kind is tested before the value's own
// type, so a JSON column holding 5 stores the text "5" rather than an integer. SQLITE_TRANSIENT
// makes SQLite copy text whose buffer dies at the end of the branch. Objects or arrays bound to a
// non-JSON column fall through to their serialized text.
void bind_all(sqlite3* db, sqlite3_stmt* stmt, const Binder& b) {
  for (std::size_t i = 0; i < b.values.size(); ++i) {
    int idx = static_cast<int>(i) + 1;
    const json::value& v = b.values[i];
    int rc = SQLITE_OK;
    if (v.is_null()) {
      rc = sqlite3_bind_null(stmt, idx);
    } else if (b.kinds[i] == ColumnKind::json) {
      std::string text = to_json(v);
      rc = sqlite3_bind_text(stmt, idx, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    } else if (v.is_bool()) {
      rc = sqlite3_bind_int(stmt, idx, v.get_bool() ? 1 : 0);
    } else if (v.is_int64()) {
      rc = sqlite3_bind_int64(stmt, idx, v.get_int64());
    } else if (v.is_double()) {
      rc = sqlite3_bind_double(stmt, idx, v.get_double());
    } else if (v.is_string()) {
      const auto& s = v.get_string();
      rc = sqlite3_bind_text(stmt, idx, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
    } else {
      std::string text = json::serialize(v);
      rc = sqlite3_bind_text(stmt, idx, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
    // raise never returns, so the first failed bind ends the loop with a DbError.
    if (rc != SQLITE_OK) raise(db, rc);
  }
}

// NULL maps to null whatever the kind. Booleans are stored as integers and any nonzero value reads
// as true. Other kinds follow SQLite's storage class: integer, then real, then anything else as
// text.
json::value read_cell(sqlite3_stmt* stmt, int i, ColumnKind kind) {
  int type = sqlite3_column_type(stmt, i);
  if (type == SQLITE_NULL) return nullptr;
  switch (kind) {
    case ColumnKind::boolean:
      return json::value(sqlite3_column_int64(stmt, i) != 0);
    case ColumnKind::json: {
      const char* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
      int n = sqlite3_column_bytes(stmt, i);
      boost::system::error_code ec;
      json::value v = json::parse(json::string_view(text, static_cast<std::size_t>(n)), ec);
      // Text in a JSON column that does not parse is returned as a plain string instead of failing
      // the whole read.
      if (ec) return json::value(json::string_view(text, static_cast<std::size_t>(n)));
      return v;
    }
    default:
      break;
  }
  if (type == SQLITE_INTEGER) return json::value(static_cast<std::int64_t>(sqlite3_column_int64(stmt, i)));
  if (type == SQLITE_FLOAT) return json::value(sqlite3_column_double(stmt, i));
  const char* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
  int n = sqlite3_column_bytes(stmt, i);
  // A null text pointer is read as an empty string.
  return json::value(json::string_view(text ? text : "", static_cast<std::size_t>(n)));
}

// One cell as JSON text. Stored JSON was written by us from parsed values,
// so it is copied as it is instead of being parsed again.
void write_cell(std::string& out, sqlite3_stmt* stmt, int i, ColumnKind kind) {
  int type = sqlite3_column_type(stmt, i);
  if (type == SQLITE_NULL) {
    out += "null";
    return;
  }
  // 32 bytes hold any int64 in decimal, which needs at most 20 characters.
  char buf[32];
  if (kind == ColumnKind::boolean) {
    out += sqlite3_column_int64(stmt, i) != 0 ? "true" : "false";
  } else if (kind == ColumnKind::json) {
    out.append(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)), static_cast<std::size_t>(sqlite3_column_bytes(stmt, i)));
  } else if (type == SQLITE_INTEGER) {
    auto r = std::to_chars(buf, buf + sizeof buf, static_cast<std::int64_t>(sqlite3_column_int64(stmt, i)));
    out.append(buf, r.ptr);
  } else if (type == SQLITE_FLOAT) {
    // Doubles go through append_json so their text matches what the JSON library would write.
    append_json(out, json::value(sqlite3_column_double(stmt, i)));
  } else {
    const char* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
    // Text is escaped as a JSON string literal.
    append_json_string(out, std::string_view(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt, i))));
  }
}

// SQLite's constraint messages name columns; clients expect the constraint
// name and the SQLSTATE of a SQL database.
[[noreturn]] void raise_constraint(const Catalog& catalog, sqlite3* db, int rc) {
  // Parses SQLite's message. For "UNIQUE constraint failed: users.email, users.org_id" the table
  // is users and the columns are [email, org_id]. The name defaults to users_pkey and is replaced
  // by a catalog unique whose column list is equal in the same order. The result is 23505 with
  // detail "Key (email, org_id) already exists."
  std::string msg = sqlite3_errmsg(db);
  auto after_colon = [&](const std::string& prefix) { return msg.substr(prefix.size()); };
  const std::string unique = "UNIQUE constraint failed: ";
  const std::string primary = "PRIMARY KEY constraint failed: ";
  if (msg.rfind(unique, 0) == 0 || msg.rfind(primary, 0) == 0) {
    std::string list = msg.rfind(unique, 0) == 0 ? after_colon(unique) : after_colon(primary);
    std::vector<std::string> cols;
    std::string table;
    std::stringstream ss(list);
    std::string item;
    while (std::getline(ss, item, ',')) {
      while (!item.empty() && item.front() == ' ') item.erase(item.begin());
      auto dot = item.find('.');
      if (dot != std::string::npos) {
        table = item.substr(0, dot);
        cols.push_back(item.substr(dot + 1));
      }
    }
    // Unless a catalog unique matches below, the error is reported against the primary key's
    // conventional name.
    std::string name = table + "_pkey";
    if (const Table* t = catalog.find(table)) {
      for (const auto& u : t->uniques)
        if (u.columns == cols) name = u.name;
    }
    std::string joined;
    for (const auto& c : cols) joined += (joined.empty() ? "" : ", ") + c;
    throw DbError("23505", "duplicate key value violates unique constraint \"" + name + "\"",
                  "Key (" + joined + ") already exists.");
  }
  const std::string not_null = "NOT NULL constraint failed: ";
  if (msg.rfind(not_null, 0) == 0) {
    std::string item = after_colon(not_null);
    auto dot = item.find('.');
    // "NOT NULL constraint failed: users.email" gives table users and column email. Without a dot,
    // both table and column hold the whole item.
    std::string table = item.substr(0, dot), col = dot == std::string::npos ? item : item.substr(dot + 1);
    throw DbError("23502", "null value in column \"" + col + "\" of relation \"" + table + "\" violates not-null constraint");
  }
  // 23514 carries the rest of SQLite's message after its fixed prefix.
  if ((rc & 0xff) == SQLITE_CONSTRAINT && msg.find("CHECK constraint failed") == 0)
    throw DbError("23514", "new row violates check constraint: " + msg.substr(24));
  if (msg.find("FOREIGN KEY") != std::string::npos)
    throw DbError("23503", "insert or update violates a foreign key constraint");
  // Any other constraint failure keeps SQLite's own message under the generic 23000.
  throw DbError("23000", msg);
}

}  // namespace

// 40001 tells clients the request may simply be retried; the message asks them to try again in a
// few moments.
DbError busy_error() {
  return DbError("40001", "Le serveur est très sollicité : réessayez dans quelques instants.");
}

// The low byte of an extended result code is its primary code. BUSY and LOCKED become the
// retryable busy_error, FULL becomes 53100, and anything else becomes XX000 with SQLite's message.
[[noreturn]] void raise(sqlite3* db, int rc) {
  int primary = rc & 0xff;
  std::string msg = sqlite3_errmsg(db);
  if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) throw busy_error();
  if (primary == SQLITE_FULL) throw DbError("53100", "the disk is full");
  throw DbError("XX000", msg);
}

// Holds references only, so it must not outlive the connection or catalog it was built with.
// SqliteStore::run creates one per transaction.
class SqliteTransaction final : public Transaction {
 public:
  SqliteTransaction(Connection& c, const Catalog& catalog) : c_(c), catalog_(catalog) {}

  Rows select(const Select& q) override {
    std::string sql;
    Binder b;
    std::vector<const Column*> cols = select_sql(q, sql, b);
    return run(sql, b, cols);
  }

  // Shared by select and select_json. Filter placeholders are added to b before LIMIT and OFFSET,
  // matching their order in the SQL. The returned columns give the output order of the SELECT
  // list.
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
        // Called only to reject an unknown ORDER BY column.
        column_of(t, o.column);
        sql += (i ? "," : "") + quote_ident(o.column) + (o.ascending ? " ASC" : " DESC");
        // Same default as PostgreSQL: nulls sort as the largest value.
        bool nulls_first = o.nulls_first.value_or(!o.ascending);
        sql += nulls_first ? " NULLS FIRST" : " NULLS LAST";
      }
    }
    // SQLite accepts OFFSET only after LIMIT, and a negative limit means no limit. An offset of 20
    // alone therefore becomes "LIMIT ? OFFSET ?" bound to -1 and 20.
    if (q.limit || q.offset) {
      sql += " LIMIT ?";
      b.add_raw(json::value(q.limit.value_or(-1)), ColumnKind::integer);
      if (q.offset) {
        sql += " OFFSET ?";
        b.add_raw(json::value(*q.offset), ColumnKind::integer);
      }
    }
    return cols;
  }

  // Each row gets its own INSERT, so rows may name different columns. The conflict target defaults
  // to the primary key and must equal, as a set, the primary key or a catalog unique. That check
  // runs before any row is written.
  Rows insert(const Insert& q) override {
    const Table& t = table_of(catalog_, q.table);
    std::vector<std::string> conflict = q.conflict_columns.empty() ? t.primary_key : q.conflict_columns;
    if (q.on_conflict != OnConflict::fail) {
      for (const auto& c : conflict) column_of(t, c);
      if (!has_unique_on(t, conflict))
        throw DbError("42P10", "there is no unique or exclusion constraint matching the ON CONFLICT specification");
    }
    // All table columns, used for RETURNING and for reading cells back by position.
    std::vector<const Column*> all = columns_of(t, {});
    Rows out;
    // One timestamp shared by every row of the call.
    const std::string now = now_iso();
    for (const Row& given : q.rows) {
      Row row = given;
      // Defaults of the API's conventions: a fresh id and the current time.
      if (const Column* id = t.find("id"); id && id->kind == ColumnKind::uuid && !row.contains("id") &&
                                           t.primary_key == std::vector<std::string>{"id"})
        row["id"] = new_uuid();
      for (const char* ts : {"created_at", "updated_at"})
        if (t.has(ts) && (!row.contains(ts) || row.at(ts).is_null())) row[ts] = now;
      std::vector<const Column*> cols;
      Binder b;
      std::string names, marks;
      // Column names and placeholders follow the row's key order, so both stay aligned with the
      // Binder.
      for (const auto& [key, value] : row) {
        const Column& c = column_of(t, std::string(key));
        cols.push_back(&c);
        b.add(t, c, value);
        names += (names.empty() ? "" : ",") + quote_ident(c.name);
        marks += marks.empty() ? "?" : ",?";
      }
      std::string sql = "INSERT INTO " + quote_ident(t.name) + " (" + names + ") VALUES (" + marks + ")";
      if (q.on_conflict != OnConflict::fail) {
        std::string targets;
        for (const auto& c : conflict) targets += (targets.empty() ? "" : ",") + quote_ident(c);
        std::string sets;
        // Merge copies every non-conflict column from excluded. created_at is skipped when only
        // the default filled it, so an upsert keeps the original creation time. With no columns to
        // set, as in ignore mode, the statement becomes DO NOTHING.
        if (q.on_conflict == OnConflict::merge) {
          for (const Column* c : cols) {
            if (std::find(conflict.begin(), conflict.end(), c->name) != conflict.end()) continue;
            if (c->name == "created_at" && !given.contains("created_at")) continue;
            sets += (sets.empty() ? "" : ",") + quote_ident(c->name) + "=excluded." + quote_ident(c->name);
          }
        }
        // Example with conflict {id} and row {id, name} on a table without timestamps, in merge
        // mode: ON CONFLICT ("id") DO UPDATE SET "name"=excluded."name".
        sql += " ON CONFLICT (" + targets + ")" + (sets.empty() ? " DO NOTHING" : " DO UPDATE SET " + sets);
      }
      if (q.returning) {
        sql += " RETURNING ";
        for (std::size_t i = 0; i < all.size(); ++i) sql += (i ? "," : "") + quote_ident(all[i]->name);
      }
      Rows r;
      try {
        // A row skipped by DO NOTHING returns nothing under RETURNING, so out can hold fewer rows
        // than q.rows.
        r = run(sql, b, all);
      } catch (const DbError& e) {
        // A row that takes an existing key breaks the primary key first, as
        // in a SQL database, whichever index SQLite happened to check first:
        // a retried insert must not look like a taken number.
        if (e.code == "23505" && !primary_key_named(t, e)) raise_if_key_taken(t, row);
        // When the key is free, the original unique error propagates unchanged.
        throw;
      }
      for (auto& x : r) out.push_back(std::move(x));
    }
    return out;
  }

  // Recognises the primary key by its conventional name quoted inside the message.
  static bool primary_key_named(const Table& t, const DbError& e) {
    return std::string_view(e.what()).find("\"" + t.name + "_pkey\"") != std::string_view::npos;
  }

  // Returns silently when the table has no primary key or the row lacks a key value. Otherwise it
  // looks the key up in the same transaction and throws the primary-key form of 23505 if a row
  // exists.
  void raise_if_key_taken(const Table& t, const Row& row) {
    if (t.primary_key.empty()) return;
    Select q;
    q.table = t.name;
    q.columns = t.primary_key;
    std::string joined;
    for (const auto& c : t.primary_key) {
      auto* v = row.if_contains(c);
      if (!v || v->is_null()) return;
      q.filters.push_back(eq(c, *v));
      joined += (joined.empty() ? "" : ", ") + c;
    }
    q.limit = 1;
    if (!select(q).empty())
      throw DbError("23505", "duplicate key value violates unique constraint \"" + t.name + "_pkey\"",
                    "Key (" + joined + ") already exists.");
  }

  // SET placeholders are added before the WHERE ones, matching their order in the SQL. Without
  // filters, every row is updated.
  Rows update(const Update& q) override {
    const Table& t = table_of(catalog_, q.table);
    if (q.values.empty()) throw DbError("PGRST102", "Empty or invalid json");
    Binder b;
    std::string sets;
    for (const auto& [key, value] : q.values) {
      const Column& c = column_of(t, std::string(key));
      sets += (sets.empty() ? "" : ",") + quote_ident(c.name) + "=?";
      b.add(t, c, value);
    }
    std::string sql = "UPDATE " + quote_ident(t.name) + " SET " + sets + where(t, q.filters, b);
    std::vector<const Column*> all = columns_of(t, {});
    if (q.returning) sql += returning(all);
    return run(sql, b, all);
  }

  // Without filters, every row of the table is deleted.
  Rows remove(const Delete& q) override {
    const Table& t = table_of(catalog_, q.table);
    Binder b;
    std::string sql = "DELETE FROM " + quote_ident(t.name) + where(t, q.filters, b);
    std::vector<const Column*> all = columns_of(t, {});
    if (q.returning) sql += returning(all);
    return run(sql, b, all);
  }

  // Upsert that inserts the key with the counter at 1 or adds 1 to it. With key {user_id: 7},
  // counter n and an updated_at column it builds INSERT INTO "t" ("user_id","n","updated_at")
  // VALUES (?,1,?) ON CONFLICT ("user_id") DO UPDATE SET
  // "n"="t"."n"+1,"updated_at"=excluded."updated_at" RETURNING "n". created_at is written only
  // when the row is new.
  std::int64_t increment(const Increment& q) override {
    const Table& t = table_of(catalog_, q.table);
    const Column& target = column_of(t, q.column);
    Binder b;
    std::string names, marks, keys;
    for (const auto& [key, value] : q.key) {
      const Column& c = column_of(t, std::string(key));
      // The trailing comma lets the counter column follow the key columns directly.
      names += quote_ident(c.name) + ",";
      marks += "?,";
      keys += (keys.empty() ? "" : ",") + quote_ident(c.name);
      b.add(t, c, value);
    }
    std::string now = now_iso();
    std::string extra_names, extra_marks, extra_sets;
    for (const char* ts : {"created_at", "updated_at"}) {
      if (!t.has(ts)) continue;
      extra_names += std::string(",") + quote_ident(ts);
      extra_marks += ",?";
      b.add_raw(json::value(now), ColumnKind::timestamp);
    }
    if (t.has("updated_at")) extra_sets = ",\"updated_at\"=excluded.\"updated_at\"";
    std::string col = quote_ident(target.name);
    std::string sql = "INSERT INTO " + quote_ident(t.name) + " (" + names + col + extra_names + ") VALUES (" + marks + "1" +
                      extra_marks + ") ON CONFLICT (" + keys + ") DO UPDATE SET " + col + "=" + quote_ident(t.name) + "." +
                      col + "+1" + extra_sets + " RETURNING " + col;
    Rows r = run(sql, b, {&target});
    // The upsert either inserts or updates, so RETURNING yields exactly one row.
    const json::value& v = r.at(0).at(target.name);
    // Past the largest integer SQLite turns to a real: refused, not wrapped.
    if (!v.is_int64()) throw DbError("22003", "value out of range for type bigint");
    return v.get_int64();
  }

  // Writes rows straight into out as a JSON array without building Row objects, and returns the
  // row count. It appends to whatever out already holds. The statement is reset on both the error
  // and the normal path so the prepared statement can be reused.
  std::size_t select_json(const Select& q, std::string& out) override {
    std::string sql;
    Binder b;
    std::vector<const Column*> cols = select_sql(q, sql, b);
    sqlite3* db = c_.handle();
    sqlite3_stmt* stmt = c_.prepare(sql);
    bind_all(db, stmt, b);
    // Column names, quoted once for every row.
    std::vector<std::string> keys;
    for (const Column* c : cols) {
      std::string k;
      append_json(k, json::value(json::string_view(c->name)));
      keys.push_back(k + ":");
    }
    std::size_t n = 0;
    out.push_back('[');
    for (;;) {
      int rc = sqlite3_step(stmt);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) {
        sqlite3_reset(stmt);
        raise(db, rc);
      }
      // A comma goes before every object except the first.
      out += n++ ? ",{" : "{";
      for (std::size_t i = 0; i < cols.size(); ++i) {
        if (i) out.push_back(',');
        out += keys[i];
        write_cell(out, stmt, static_cast<int>(i), cols[i]->kind);
      }
      out.push_back('}');
    }
    sqlite3_reset(stmt);
    out.push_back(']');
    return n;
  }

  // The count is read through a local integer Column, so read_cell returns an int64.
  std::int64_t count(const std::string& table, const std::vector<Filter>& filters) override {
    const Table& t = table_of(catalog_, table);
    Binder b;
    std::string sql = "SELECT count(*) AS n FROM " + quote_ident(t.name) + where(t, filters, b);
    Column n{"n", ColumnKind::integer};
    Rows r = run(sql, b, {&n});
    return r.at(0).at("n").as_int64();
  }

 private:
  // An empty name list means every column, in table order.
  std::vector<const Column*> columns_of(const Table& t, const std::vector<std::string>& names) {
    std::vector<const Column*> out;
    if (names.empty()) {
      for (const auto& c : t.columns) out.push_back(&c);
    } else {
      for (const auto& n : names) out.push_back(&column_of(t, n));
    }
    return out;
  }

  // Compares as sets, so order and duplicates are ignored: {b, a} matches a unique on (a, b).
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

  // Joins filters with AND and adds their placeholders in filter order. Values are coerced to the
  // filtered column's kind, except like patterns, which are bound as raw text.
  std::string where(const Table& t, const std::vector<Filter>& filters, Binder& b) {
    if (filters.empty()) return "";
    std::string sql = " WHERE ";
    for (std::size_t i = 0; i < filters.size(); ++i) {
      const Filter& f = filters[i];
      const Column& c = column_of(t, f.column);
      std::string col = quote_ident(c.name);
      std::string cond;
      // Each operator except in needs exactly one value, otherwise it throws PGRST100.
      auto one = [&]() -> const json::value& {
        if (f.values.size() != 1) throw DbError("PGRST100", "filter on " + c.name + " needs one value");
        return f.values[0];
      };
      // Turns each * into %. Every other character, including _, passes through, and backslash
      // escapes through ESCAPE '\'.
      auto like_pattern = [&](const json::value& v) {
        if (!v.is_string()) throw DbError("22P02", "like pattern must be text");
        std::string p(v.get_string());
        for (auto& ch : p)
          if (ch == '*') ch = '%';
        return json::value(p);
      };
      switch (f.op) {
        case Op::eq: cond = col + "=?"; b.add(t, c, one()); break;
        case Op::neq: cond = col + "<>?"; b.add(t, c, one()); break;
        case Op::gt: cond = col + ">?"; b.add(t, c, one()); break;
        case Op::gte: cond = col + ">=?"; b.add(t, c, one()); break;
        case Op::lt: cond = col + "<?"; b.add(t, c, one()); break;
        case Op::lte: cond = col + "<=?"; b.add(t, c, one()); break;
        case Op::like:
          cond = col + " LIKE ? ESCAPE '\\'";
          b.add_raw(like_pattern(one()), ColumnKind::text);
          break;
        case Op::ilike:
          // Lowers both sides for case-insensitive matching. SQLite's built-in lower folds only
          // ASCII letters.
          cond = "lower(" + col + ") LIKE lower(?) ESCAPE '\\'";
          b.add_raw(like_pattern(one()), ColumnKind::text);
          break;
        case Op::in:
          // An empty list becomes the false condition 0, matching no rows; negated, it matches
          // every row.
          if (f.values.empty()) {
            cond = "0";
          } else {
            cond = col + " IN (";
            for (std::size_t k = 0; k < f.values.size(); ++k) {
              cond += k ? ",?" : "?";
              b.add(t, c, f.values[k]);
            }
            cond += ")";
          }
          break;
        case Op::is: {
          const json::value& v = one();
          // Booleans compare with IS against 1 or 0, so a NULL cell never matches true or false.
          if (v.is_null()) cond = col + " IS NULL";
          else if (v.is_bool()) cond = col + (v.get_bool() ? " IS 1" : " IS 0");
          else throw DbError("PGRST100", "is. accepts null, true or false");
          break;
        }
      }
      if (f.negate) cond = "NOT (" + cond + ")";
      sql += (i ? " AND " : "") + cond;
    }
    return sql;
  }

  // Cells are taken by position up to the smaller of the statement's column count and out_cols, so
  // out_cols must follow the SELECT or RETURNING order. The statement is reset before raising so
  // it can be reused, and constraint failures get the SQL-style mapping first.
  Rows run(const std::string& sql, const Binder& b, const std::vector<const Column*>& out_cols) {
    sqlite3* db = c_.handle();
    sqlite3_stmt* stmt = c_.prepare(sql);
    bind_all(db, stmt, b);
    Rows rows;
    for (;;) {
      int rc = sqlite3_step(stmt);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) {
        sqlite3_reset(stmt);
        if ((rc & 0xff) == SQLITE_CONSTRAINT) raise_constraint(catalog_, db, rc);
        raise(db, rc);
      }
      Row row;
      row.reserve(out_cols.size());
      int n = sqlite3_column_count(stmt);
      for (int i = 0; i < n && i < static_cast<int>(out_cols.size()); ++i)
        row.emplace(out_cols[i]->name, read_cell(stmt, i, out_cols[i]->kind));
      rows.push_back(std::move(row));
    }
    sqlite3_reset(stmt);
    return rows;
  }

  Connection& c_;
  const Catalog& catalog_;
};

// Reads the catalog once through a pooled connection, which then stays in the pool for later use.
SqliteStore::SqliteStore(std::string path, std::chrono::milliseconds write_wait)
    : path_(std::move(path)), write_wait_(write_wait) {
  auto c = acquire();
  load_catalog(*c);
  release(std::move(c));
}

SqliteStore::~SqliteStore() = default;

// Reuses the most recently released connection, otherwise opens a new one outside the lock. The
// pool has no upper bound.
std::unique_ptr<Connection> SqliteStore::acquire() {
  {
    std::lock_guard<std::mutex> lock(pool_mutex_);
    if (!pool_.empty()) {
      auto c = std::move(pool_.back());
      pool_.pop_back();
      return c;
    }
  }
  return std::make_unique<Connection>(path_);
}

void SqliteStore::release(std::unique_ptr<Connection> c) {
  c->trim_cache();
  std::lock_guard<std::mutex> lock(pool_mutex_);
  pool_.push_back(std::move(c));
}

// Writers first take a turn at the write gate, waiting up to write_wait_, and get busy_error on
// timeout; the turn is held until run returns. BEGIN IMMEDIATE takes SQLite's write lock at the
// start rather than at the first write. The connection goes back to the pool on every path.
void SqliteStore::run(bool writing, const std::function<void(Transaction&)>& work) {
  std::optional<WriteGate::Turn> turn;
  if (writing) {
    turn = write_gate_.enter(WriterScope::current(), write_wait_);
    if (!turn) throw busy_error();
  }
  auto c = acquire();
  try {
    c->exec(writing ? "BEGIN IMMEDIATE" : "BEGIN");
  } catch (...) {
    // A failed BEGIN left no transaction open, so the connection is returned without a rollback.
    release(std::move(c));
    throw;
  }
  try {
    SqliteTransaction tx(*c, catalog_);
    work(tx);
    c->exec("COMMIT");
  } catch (...) {
    // Rollback errors are swallowed so the work's original exception is the one rethrown.
    try {
      c->exec("ROLLBACK");
    } catch (...) {
    }
    release(std::move(c));
    throw;
  }
  release(std::move(c));
}

void SqliteStore::read(const std::function<void(Transaction&)>& work) { run(false, work); }
void SqliteStore::write(const std::function<void(Transaction&)>& work) { run(true, work); }

// Each step runs in its own immediate transaction and is skipped if schema_migrations already
// lists its version. Returns the version of the last step in the list, whether newly applied or
// not, and 0 for an empty list. A failed step is rolled back and stops the run, while earlier
// steps stay committed.
int SqliteStore::migrate() {
  auto turn = write_gate_.enter({}, std::chrono::hours(1));
  auto c = acquire();
  int version = 0;
  try {
    c->exec("CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, applied_at TEXT NOT NULL)");
    for (const Migration& m : migrations()) {
      c->exec("BEGIN IMMEDIATE");
      try {
        sqlite3_stmt* s = c->prepare("SELECT 1 FROM schema_migrations WHERE version = ?");
        sqlite3_bind_int(s, 1, m.version);
        bool done = sqlite3_step(s) == SQLITE_ROW;
        sqlite3_reset(s);
        if (!done) {
          c->exec(m.sql);
          sqlite3_stmt* ins = c->prepare("INSERT INTO schema_migrations (version, applied_at) VALUES (?, ?)");
          sqlite3_bind_int(ins, 1, m.version);
          std::string now = now_iso();
          sqlite3_bind_text(ins, 2, now.c_str(), -1, SQLITE_TRANSIENT);
          // Inserting the step's row in the same transaction means a step counts as applied only
          // if its SQL committed.
          if (sqlite3_step(ins) != SQLITE_DONE) raise(c->handle(), sqlite3_errcode(c->handle()));
          sqlite3_reset(ins);
        }
        c->exec("COMMIT");
      } catch (...) {
        c->exec("ROLLBACK");
        throw;
      }
      version = m.version;
    }
    // Statements cached before the schema changed must not be reused.
    c = std::make_unique<Connection>(path_);
    load_catalog(*c);
  } catch (...) {
    release(std::move(c));
    throw;
  }
  {
    std::lock_guard<std::mutex> lock(pool_mutex_);
    // Drops every pooled connection, since they may hold statements prepared against the old
    // schema; the fresh connection is then pooled alone.
    pool_.clear();
  }
  release(std::move(c));
  return version;
}

// Lists every table except SQLite's own, schema_migrations included. For each table it reads
// columns, the primary key and unique indexes with origin 'c', the ones made by CREATE INDEX.
// catalog_ is replaced only at the end, so a failure keeps the previous catalog.
void SqliteStore::load_catalog(Connection& c) {
  Catalog cat;
  std::vector<std::string> names;
  {
    sqlite3_stmt* s = c.prepare("SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%' ORDER BY name");
    while (sqlite3_step(s) == SQLITE_ROW) names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
    sqlite3_reset(s);
  }
  for (const auto& name : names) {
    Table t;
    t.name = name;
    std::vector<std::pair<int, std::string>> pk;
    sqlite3_stmt* s = c.prepare("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?)");
    sqlite3_bind_text(s, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(s) == SQLITE_ROW) {
      Column col;
      col.name = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
      const unsigned char* type = sqlite3_column_text(s, 1);
      col.kind = kind_from_declared_type(type ? reinterpret_cast<const char*>(type) : "");
      col.not_null = sqlite3_column_int(s, 2) != 0;
      col.has_default = sqlite3_column_type(s, 3) != SQLITE_NULL;
      int pk_pos = sqlite3_column_int(s, 4);
      if (pk_pos > 0) pk.emplace_back(pk_pos, col.name);
      t.columns.push_back(std::move(col));
    }
    sqlite3_reset(s);
    // Sorting by key position keeps the declared order: PRIMARY KEY (b, a) gives b position 1 and
    // a position 2, so the key is [b, a].
    std::sort(pk.begin(), pk.end());
    for (auto& p : pk) t.primary_key.push_back(p.second);

    std::vector<std::string> index_names;
    sqlite3_stmt* il = c.prepare("SELECT name FROM pragma_index_list(?) WHERE \"unique\" = 1 AND origin = 'c'");
    sqlite3_bind_text(il, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(il) == SQLITE_ROW) index_names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(il, 0)));
    sqlite3_reset(il);
    for (const auto& idx : index_names) {
      UniqueConstraint u;
      u.name = idx;
      sqlite3_stmt* ii = c.prepare("SELECT name FROM pragma_index_info(?) ORDER BY seqno");
      sqlite3_bind_text(ii, 1, idx.c_str(), -1, SQLITE_TRANSIENT);
      while (sqlite3_step(ii) == SQLITE_ROW) u.columns.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(ii, 0)));
      sqlite3_reset(ii);
      t.uniques.push_back(std::move(u));
    }
    cat.tables.emplace(name, std::move(t));
  }
  catalog_ = std::move(cat);
}

}  // namespace tolvane::server::store::sqlite
