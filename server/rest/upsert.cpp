/*
 * Writes the rows of one insert or upsert request inside the caller's transaction. A plain insert
 * checks every row against the new-row and issued-number rules, then inserts them in one call. An
 * upsert uses the given conflict columns or else the primary key, which must match the primary key
 * or a unique constraint, and looks each row up by it. A miss inserts that row alone; a hit on the
 * caller's own row becomes an update through the row, quote and issued-number change checks; a hit
 * on another account's row is refused with 403.
 */
#include "rest/upsert.h"

#include <boost/json.hpp>

#include <algorithm>
#include <optional>
#include <set>

#include "common/clock.h"
#include "rest/api_error.h"
#include "rest/document_rules.h"
#include "rest/issued_numbers.h"
#include "rest/quote_lock.h"

namespace tolvane::server::rest {

namespace json = boost::json;

namespace {

// Compared as sets, so column order does not matter: on_conflict "b,a" matches a unique on (a, b),
// but a subset such as "a" alone does not.
bool has_unique_on(const store::Table& t, const std::vector<std::string>& cols) {
  std::set<std::string> want(cols.begin(), cols.end());
  if (std::set<std::string>(t.primary_key.begin(), t.primary_key.end()) == want) return true;
  for (const auto& u : t.uniques)
    if (std::set<std::string>(u.columns.begin(), u.columns.end()) == want) return true;
  return false;
}

bool contains(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

void append(store::Rows& out, store::Rows&& rows) {
  for (auto& r : rows) out.push_back(std::move(r));
}

// The existing row the conflict key names, if any. A key with a null part
// names none: nulls never clash in a unique index.
std::optional<store::Row> row_named(store::Transaction& tx, const store::Table& table, const store::Row& row,
                                    const std::vector<std::string>& key) {
  store::Select q;
  q.table = table.name;
  for (const auto& c : key) {
    auto* v = row.if_contains(c);
    // One missing or null key part means no existing row can match, so the row is inserted.
    if (!v || v->is_null()) return std::nullopt;
    q.filters.push_back(store::eq(c, *v));
  }
  q.limit = 1;
  store::Rows found = tx.select(q);
  if (found.empty()) return std::nullopt;
  return std::move(found[0]);
}

}  // namespace

store::Rows write_rows(store::Transaction& tx, const store::Table& table, const TablePolicy& policy,
                       const std::string& user_id, const store::Insert& ins) {
  if (ins.on_conflict == store::OnConflict::fail) {
    for (const auto& row : ins.rows) {
      // Every row is checked before the single insert, so one rejected row stops the request
      // before any row is written.
      check_new_row(table, row);
      check_issued_number(tx, table, nullptr, row);
    }
    return tx.insert(ins);
  }
  const std::vector<std::string> key = ins.conflict_columns.empty() ? table.primary_key : ins.conflict_columns;
  if (!has_unique_on(table, key))
    throw ApiError(400, "42P10", "there is no unique or exclusion constraint matching the ON CONFLICT specification");

  store::Rows out;
  for (const auto& row : ins.rows) {
    std::optional<store::Row> stored = row_named(tx, table, row, key);
    // Each new row is inserted on its own, so a later row of the same batch with the same key
    // finds it and becomes an update of it.
    if (!stored) {
      check_new_row(table, row);
      check_issued_number(tx, table, nullptr, row);
      store::Insert one;
      one.table = table.name;
      one.rows = {row};
      one.returning = ins.returning;
      append(out, tx.insert(one));
      continue;
    }
    // Another account's row answers as the row-level security of a database would.
    const json::value* owner = stored->if_contains(policy.owner_column);
    // A missing or non-string owner is refused too, so only a row whose owner equals user_id can
    // be changed or skipped.
    if (!owner || !owner->is_string() || owner->get_string() != user_id)
      throw ApiError(403, "42501", "new row violates row-level security policy for table \"" + table.name + "\"");
    // With ignore, the caller's existing row is left as is and is not returned.
    if (ins.on_conflict == store::OnConflict::ignore) continue;

    store::Row values;
    for (const auto& [k, v] : row) {
      std::string column(k);
      // Key columns already equal the stored row's and the owner is never rewritten; a null
      // created_at is dropped so the stored one is kept.
      if (contains(key, column) || column == policy.owner_column) continue;
      if (column == "created_at" && v.is_null()) continue;
      values[column] = v;
    }
    // A table with updated_at gets it stamped whenever the row leaves it absent or null.
    if (table.has("updated_at") && (!values.contains("updated_at") || values.at("updated_at").is_null()))
      values["updated_at"] = now_iso();
    check_row_change(table, *stored, values);
    check_quote_change(tx, table, *stored, values);
    check_issued_change(tx, table, *stored, values);

    store::Update up;
    up.table = table.name;
    up.values = std::move(values);
    // Filtering on the stored row's primary key updates exactly that one row, keeping its id even
    // when the conflict was found through another unique key.
    for (const auto& c : table.primary_key) up.filters.push_back(store::eq(c, stored->at(c)));
    up.returning = ins.returning;
    // Nothing to change happens only on tables without updated_at, for example a row that repeats
    // just its key; the stored row is then returned without an update.
    if (up.values.empty()) {
      if (ins.returning) out.push_back(*stored);
      continue;
    }
    append(out, tx.update(up));
  }
  return out;
}

}  // namespace tolvane::server::rest
