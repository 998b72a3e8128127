// Numbers of issued invoices and credit notes come from the account's
// counters: next_numero records each value it hands out, and an invoice
// becomes issued only under a number carrying a value handed out to the
// account for that kind, each value once. Documents taken over from another
// program keep their own numbers as imports (status "importee").
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "store/store.h"

namespace tolvane::server::rest {

// The next value of counter `key`, past values whose number (formatted with
// the account's numbering settings) one of the account's documents already
// holds, recorded as handed out. Inside the caller's write transaction.
std::int64_t hand_out_number(store::Transaction& tx, const std::string& user_id, const std::string& key);

// Refuses `after` (a row of factures, as it would stand) when it becomes an
// issued invoice or credit note under a number the counter never handed out,
// or dated out of all plausibility; takes the value it carries otherwise.
// `stored` is the row before the change, null for a new row.
void check_issued_number(store::Transaction& tx, const store::Table& table, const store::Row* stored,
                         const store::Row& after);

// The same for an update of the stored row `stored` with `values`.
void check_issued_change(store::Transaction& tx, const store::Table& table, const store::Row& stored,
                         const store::Row& values);

}  // namespace tolvane::server::rest
