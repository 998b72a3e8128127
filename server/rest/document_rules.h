// Rules on documents and counters that hold whatever a client sends:
// an issued invoice keeps its content, a definitive number never changes,
// only never-issued draft invoices are deleted, counters never go back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/store.h"

namespace tolvane::server::rest {

// Counters hold 0 to this value: far beyond any business's documents, and
// far from the integer limit where adding 1 would fail.
constexpr std::int64_t kMaxCounterValue = 999'999'999;

bool is_draft_number(const boost::json::value& numero);
bool is_locked_invoice_status(std::string_view statut);

// Refuses the change of `stored` (a row of `table`) into `values`.
void check_row_change(const store::Table& table, const store::Row& stored, const store::Row& values);

// Refuses a new row that breaks the rules (an issued document without a
// number, a counter out of bounds).
void check_new_row(const store::Table& table, const store::Row& row);

// The same, for every row an update would touch.
void check_update(store::Transaction& tx, const store::Table& table, const std::vector<store::Filter>& filters,
                  const store::Row& values);

// Refuses to delete rows that must stay.
void check_delete(store::Transaction& tx, const store::Table& table, const std::vector<store::Filter>& filters);


}  // namespace tolvane::server::rest
