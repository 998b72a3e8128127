#include "common/money.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tolvane::server {

std::int64_t to_cents(double euros) {
  if (!std::isfinite(euros)) return 0;
  // The shortest decimal text that reads back as the same double is the
  // value the user typed; round that text, not the binary approximation.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15g", std::fabs(euros) * 100.0);
  double scaled = std::strtod(buf, nullptr);
  auto cents = static_cast<std::int64_t>(std::floor(scaled + 0.5));
  return euros < 0 ? -cents : cents;
}

}  // namespace tolvane::server
