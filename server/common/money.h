// Money in cents: line amounts are rounded to the cent, halves away from
// zero, and document totals are sums of cents, so printed lines add up.
#pragma once

#include <cstdint>

namespace tolvane::server {

// 1.005 → 101 and −1.005 → −101: a value that is a half once its binary
// representation error is removed rounds away from zero.
std::int64_t to_cents(double euros);
inline double from_cents(std::int64_t cents) { return static_cast<double>(cents) / 100.0; }

}  // namespace tolvane::server
