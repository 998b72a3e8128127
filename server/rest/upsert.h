// Inserts and upserts of the table API, row by row under the document rules.
// An upsert that meets an existing row through any unique key is an update of
// that row: it keeps its id, obeys the update rules, and is never replaced.
#pragma once

#include <string>

#include "rest/policy.h"
#include "store/store.h"

namespace tolvane::server::rest {

// At most this many rows per request, so that no account holds the
// database's write turn for long.
constexpr std::size_t kMaxRowsPerRequest = 5000;

// `ins.rows` already carry the caller as owner. Returns the rows written
// (inserted or updated) when `ins.returning`.
store::Rows write_rows(store::Transaction& tx, const store::Table& table, const TablePolicy& policy,
                       const std::string& user_id, const store::Insert& ins);

}  // namespace tolvane::server::rest
