// The rules that keep each account's rows to itself, applied by the table
// API on every verb whatever the client sends.
#pragma once

#include <string>
#include <vector>

#include "rest/policy.h"
#include "store/store.h"

namespace tolvane::server::rest {

// Adds "owner = user" to a read, update or delete.
void scope_to_owner(std::vector<store::Filter>& filters, const TablePolicy& policy, const std::string& user_id);

// New rows take the caller as owner; a row naming another owner is refused.
void claim_rows(store::Rows& rows, const TablePolicy& policy, const std::string& user_id);

// An update may not hand a row to another owner.
void check_update_values(const store::Row& values, const TablePolicy& policy, const std::string& user_id);

// Every reference column must name one of the caller's own rows.
void check_references(store::Transaction& tx, const TablePolicy& policy, const std::string& user_id,
                      const store::Row& row);

// An upsert may only ever merge into the caller's own rows.
void check_conflicts(store::Transaction& tx, const TablePolicy& policy, const std::string& user_id,
                     const store::Rows& rows, const std::vector<std::string>& conflict_columns);

// Rows still referred to by other rows cannot be deleted.
void check_not_referenced(store::Transaction& tx, const TablePolicy& policy, const std::string& user_id,
                          const store::Rows& doomed);

}  // namespace tolvane::server::rest
