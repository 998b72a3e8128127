// Conversion of incoming JSON values to a column's kind, as a SQL database
// casts its input: "12.5" into a number column, "true" into a boolean one.
#pragma once

#include <boost/json/value.hpp>

#include "store/catalog.h"

namespace tolvane::server::store {

// Gives the value in its canonical form for the column (text for text-like
// kinds, int64 or double for numbers, bool, any JSON for json columns, null).
// Throws DbError 22P02 (or 22007 for dates) when it cannot be converted.
boost::json::value coerce(const Table& table, const Column& column, const boost::json::value& in);

}  // namespace tolvane::server::store
