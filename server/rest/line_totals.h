// Line and document arithmetic the server applies itself (credit notes):
// the document engine's rules, in cents.
#pragma once

#include <boost/json/array.hpp>

#include <cstdint>

namespace tolvane::server::rest {

struct Totals {
  std::int64_t ht = 0;   // cents
  std::int64_t tva = 0;
  std::int64_t ttc = 0;
};

inline double euros(std::int64_t cents) { return static_cast<double>(cents) / 100.0; }

// Sets total_ht and total_ttc of every priced line (HT rounded to the cent,
// TTC from the rounded HT); returns the totals of the priced lines that are
// not options.
Totals apply_totals(boost::json::array& lines);

}  // namespace tolvane::server::rest
