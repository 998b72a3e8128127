// Rules on documents and counters that hold whatever a client sends:
// an issued invoice keeps its content, a definitive number never changes,
// only never-issued draft invoices are deleted, counters never go back.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "store/store.h"

namespace tolvane::server::rest {

bool is_draft_number(const boost::json::value& numero);
bool is_locked_invoice_status(std::string_view statut);

// Refuses the change of `stored` (a row of `table`) into `values`.
void check_row_change(const store::Table& table, const store::Row& stored, const store::Row& values);

// The same, for every row an update would touch.
void check_update(store::Transaction& tx, const store::Table& table, const std::vector<store::Filter>& filters,
                  const store::Row& values);

// Refuses to delete rows that must stay.
void check_delete(store::Transaction& tx, const store::Table& table, const std::vector<store::Filter>& filters);

// An upsert that merges into existing rows obeys the update rules.
void check_upsert(store::Transaction& tx, const store::Table& table, const store::Rows& rows,
                  const std::vector<std::string>& conflict_columns, const std::string& owner_column,
                  const std::string& user_id);

}  // namespace tolvane::server::rest
