// Line and document arithmetic the server applies itself (credit notes):
// the same rules as the interface, in cents.
#pragma once

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include <cstdint>

namespace tolvane::server::rest {

struct Totals {
  std::int64_t ht = 0;   // cents
  std::int64_t tva = 0;
  std::int64_t ttc = 0;
};

// A priced line's totals: discount towards zero, then HT and TTC in cents.
Totals line_totals(const boost::json::object& line);
// Sets total_ht and total_ttc of every priced line; returns the document
// totals of the priced lines that are not options.
Totals apply_totals(boost::json::array& lines);

}  // namespace tolvane::server::rest
