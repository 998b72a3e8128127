/*
 * Table-driven check of normalize_timestamp. Each input either normalises to the expected UTC text
 * or, where out is nullptr, is refused. The cases cover zones, space separators, fraction
 * truncation, day rollover across an offset, and leap days.
 */
#include <gtest/gtest.h>

#include "common/clock.h"

namespace tolvane::server {
namespace {

TEST(Clock, TimestampsAreNormalisedToUtcWithMilliseconds) {
  struct Case {
    const char* in;
    const char* out;  // nullptr: refused
  } cases[] = {
      {"2026-12-15T10:20:30.123Z", "2026-12-15T10:20:30.123Z"},
      {"2026-12-15T10:20:30Z", "2026-12-15T10:20:30.000Z"},
      {"2026-12-15 10:20:30.5+01:00", "2026-12-15T09:20:30.500Z"},
      {"2026-01-01T00:30:00+02:00", "2025-12-31T22:30:00.000Z"},
      {"2026-12-15T10:20:30.123456-0530", "2026-12-15T15:50:30.123Z"},
      {"2026-12-15", "2026-12-15T00:00:00.000Z"},
      {"2024-02-29T12:00:00Z", "2024-02-29T12:00:00.000Z"},
      {"2026-02-29T12:00:00Z", nullptr},
      {"2026-12-15T25:00:00Z", nullptr},
      {"15/12/2026", nullptr},
      {"2026-12-15T10:20:30Zjunk", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    auto got = normalize_timestamp(c.in);
    if (c.out) {
      // ASSERT stops the test here, so *got is never read from an empty optional.
      ASSERT_TRUE(got.has_value()) << c.in;
      EXPECT_EQ(*got, c.out) << c.in;
    } else {
      EXPECT_FALSE(got.has_value()) << c.in;
    }
  }
  EXPECT_EQ(iso_from_millis(0), "1970-01-01T00:00:00.000Z");
}

}  // namespace
}  // namespace tolvane::server
