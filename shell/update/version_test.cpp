/*
 * Checks compare_versions on both orders of every pair, which requires the result to be
 * antisymmetric. Also checks is_plain_version on forms it must accept and forms it must reject.
 */
#include "version.h"

#include <gtest/gtest.h>

namespace tolvane::update {
namespace {

TEST(CompareVersions, PartByPartAsNumbers) {
  struct Case {
    const char* a;
    const char* b;
    int expected;
  };
  // "0.1.010" beats "0.1.9" as 10 against 9. The 23-digit parts compare as digit strings, so they
  // never overflow.
  const Case cases[] = {
      {"0.1.17", "0.1.17", 0},   {"0.1.17.1", "0.1.17", 1}, {"0.2", "0.1.17", 1},
      {"0.1.9", "0.1.17", -1},   {"0.1.17", "0.1.17.0", 0}, {"1.0", "0.99.99", 1},
      {"0.1.x", "0.1.0", 0},     {"", "0", 0},              {"0.1.010", "0.1.9", 1},
      {"99999999999999999999999.0", "99999999999999999999998.9", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(compare_versions(c.a, c.b), c.expected) << c.a << " vs " << c.b;
    EXPECT_EQ(compare_versions(c.b, c.a), -c.expected) << c.b << " vs " << c.a;
  }
}

TEST(PlainVersion, OnlyDottedNumbers) {
  for (const char* good : {"0.1.18", "2", "10.0.0.1"}) EXPECT_TRUE(is_plain_version(good)) << good;
  for (const char* bad : {"", ".1", "1.", "1..2", "../1", "1.2-beta", "1/2", " 1.2"}) {
    EXPECT_FALSE(is_plain_version(bad)) << bad;
  }
}

}  // namespace
}  // namespace tolvane::update
