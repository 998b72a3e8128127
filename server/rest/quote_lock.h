// A quote an issued invoice was made from stays as that invoice names it:
// its content no longer changes and it is never deleted, whatever the path
// (update, upsert, restore of a backup). Only its status moves on, never back
// to draft.
#pragma once

#include <vector>

#include "store/store.h"

namespace tolvane::server::rest {

// The number of an issued invoice or credit note of `user_id` made from the
// quote `quote_id`, empty when there is none.
std::string invoice_locking_quote(store::Transaction& tx, const std::string& user_id, const boost::json::value& quote_id);

// Refuses the change of `stored` (a quote) into `values` when the quote is locked.
void check_quote_change(store::Transaction& tx, const store::Table& table, const store::Row& stored,
                        const store::Row& values);

// Refuses to delete locked quotes.
void check_quote_delete(store::Transaction& tx, const store::Table& table, const std::vector<store::Filter>& filters);

}  // namespace tolvane::server::rest
