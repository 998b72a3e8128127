/*
 * Keeps each account's rows to itself in the table API. Reads, updates and deletes get an owner
 * filter, and inserted rows are stamped with the caller's id. The checks that take a
 * store::Transaction query inside the caller's open transaction, so they see the same state the
 * write will change. Every refusal throws an ApiError whose code follows database errors: 42501
 * for a row the caller may not own and 23503 for a broken or still-used reference.
 */
#include "rest/ownership.h"

#include <boost/json.hpp>

#include "rest/api_error.h"

namespace tolvane::server::rest {

namespace json = boost::json;

namespace {

// check_not_referenced looks for referencing columns only in the tables named here, so a table
// whose references should block a delete must appear in this list.
const char* kAllPolicies[] = {"clients", "chantiers", "devis", "factures", "achats",
                              "produits", "profils", "compteurs", "resend_log"};

[[noreturn]] void refuse_row(const std::string& table) {
  throw ApiError(403, "42501", "new row violates row-level security policy for table \"" + table + "\"");
}

}  // namespace

// Only appends a filter, so the caller's own filters still apply and can only narrow the result
// further.
void scope_to_owner(std::vector<store::Filter>& filters, const TablePolicy& policy, const std::string& user_id) {
  filters.push_back(store::eq(policy.owner_column, json::value(user_id)));
}

// A missing or null owner is filled in with the caller. Any other value that is not exactly the
// caller's id refuses the whole batch: for user "u1", {"user_id":"u2"} throws 403, and {} becomes
// {"user_id":"u1"}.
void claim_rows(store::Rows& rows, const TablePolicy& policy, const std::string& user_id) {
  for (auto& row : rows) {
    auto* owner = row.if_contains(policy.owner_column);
    if (owner && !owner->is_null()) {
      if (!owner->is_string() || owner->get_string() != user_id) refuse_row(policy.table);
    }
    row[policy.owner_column] = user_id;
  }
}

// Only an absent owner column or the caller's own id passes. Unlike claim_rows, an explicit null
// is refused here because it is not a string.
void check_update_values(const store::Row& values, const TablePolicy& policy, const std::string& user_id) {
  auto* owner = values.if_contains(policy.owner_column);
  if (owner && !(owner->is_string() && owner->get_string() == user_id)) refuse_row(policy.table);
}

void check_references(store::Transaction& tx, const TablePolicy& policy, const std::string& user_id,
                      const store::Row& row) {
  // Only reference columns that are present and not null are checked. Each one is looked up by id,
  // limited to rows the caller owns, and at most one row is fetched.
  for (const auto& ref : policy.references) {
    auto* v = row.if_contains(ref.column);
    if (!v || v->is_null()) continue;
    const TablePolicy* target = policy_for(ref.table);
    store::Select q;
    q.table = ref.table;
    q.columns = {"id"};
    q.filters.push_back(store::eq("id", *v));
    scope_to_owner(q.filters, *target, user_id);
    q.limit = 1;
    // Another account's row and a missing one answer alike.
    if (tx.select(q).empty()) {
      // A string key is shown bare and any other value as JSON text, in the shape of the
      // database's own detail message.
      std::string shown = v->is_string() ? std::string(v->get_string()) : json::serialize(*v);
      throw ApiError(409, "23503",
                     "insert or update on table \"" + policy.table + "\" violates foreign key constraint \"" +
                         policy.table + "_" + ref.column + "_fkey\"",
                     "Key (" + ref.column + ")=(" + shown + ") is not present in table \"" + ref.table + "\".");
    }
  }
}

void check_conflicts(store::Transaction& tx, const TablePolicy& policy, const std::string& user_id,
                     const store::Rows& rows, const std::vector<std::string>& conflict_columns) {
  for (const auto& c : conflict_columns)
    if (c == policy.owner_column) return;  // the key holds the owner: only own rows can match
  // Finds the existing row that each incoming row would merge into, searching by the conflict
  // columns without an owner filter, and refuses the request if that row belongs to someone else.
  for (const auto& row : rows) {
    store::Select q;
    q.table = policy.table;
    q.columns = {policy.owner_column};
    bool complete = true;
    for (const auto& c : conflict_columns) {
      auto* v = row.if_contains(c);
      if (!v || v->is_null()) {
        complete = false;
        break;
      }
      q.filters.push_back(store::eq(c, *v));
    }
    // A row that lacks a value for any conflict column is not looked up.
    if (!complete) continue;
    q.limit = 1;
    for (const auto& existing : tx.select(q)) {
      const auto& owner = existing.at(policy.owner_column);
      if (!owner.is_string() || owner.get_string() != user_id) refuse_row(policy.table);
    }
  }
}

void check_not_referenced(store::Transaction& tx, const TablePolicy& policy, const std::string& user_id,
                          const store::Rows& doomed) {
  // With nothing to delete, no query is run.
  if (doomed.empty()) return;
  for (const char* name : kAllPolicies) {
    const TablePolicy* other = policy_for(name);
    for (const auto& ref : other->references) {
      if (ref.table != policy.table) continue;
      store::Filter in;
      in.column = ref.column;
      in.op = store::Op::in;
      // All doomed ids go into one in. filter, so the cost is one query per referencing column
      // rather than one per row.
      for (const auto& row : doomed) in.values.push_back(row.at("id"));
      store::Select q;
      q.table = other->table;
      q.columns = {"id"};
      q.filters.push_back(in);
      // Only references from the caller's own rows block the delete.
      scope_to_owner(q.filters, *other, user_id);
      q.limit = 1;
      if (!tx.select(q).empty())
        throw ApiError(409, "23503",
                       "update or delete on table \"" + policy.table + "\" violates foreign key constraint \"" +
                           other->table + "_" + ref.column + "_fkey\" on table \"" + other->table + "\"",
                       "Key is still referenced from table \"" + other->table + "\".");
    }
  }
}

}  // namespace tolvane::server::rest
