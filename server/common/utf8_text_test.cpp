#include <gtest/gtest.h>

#include "common/utf8_text.h"

namespace tolvane::server {
namespace {

TEST(Utf8Text, KeepsWellFormedTextAndReplacesEveryBadByte) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"devis é € 𝄞", "devis é € 𝄞"},
      {"is_\xd4" "admin", "is_\xef\xbf\xbd" "admin"},     // lead byte without its continuation
      {"\xc0\xaf", "\xef\xbf\xbd\xef\xbf\xbd"},           // overlong '/'
      {"\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // surrogate
      {"\xf4\x90\x80\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // past U+10FFFF
      {"fin\xe2\x82", "fin\xef\xbf\xbd\xef\xbf\xbd"},     // cut short
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(valid_utf8_text(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace tolvane::server
