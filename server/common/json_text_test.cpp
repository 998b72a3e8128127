#include <gtest/gtest.h>

#include <boost/json.hpp>

#include "common/json_text.h"

namespace tolvane::server {
namespace {

TEST(JsonText, NumbersReadAsWrittenAndStringsEscaped) {
  boost::json::value v = boost::json::parse(R"({"a":1234.56,"b":0.1,"c":20,"d":-3.3,"e":"l'\"été\"\n\u0001","f":[true,null]})");
  EXPECT_EQ(to_json(v), "{\"a\":1234.56,\"b\":0.1,\"c\":20,\"d\":-3.3,\"e\":\"l'\\\"été\\\"\\n\\u0001\",\"f\":[true,null]}");
  // What is written reads back to the same values.
  EXPECT_EQ(boost::json::parse(to_json(v)), v);
  EXPECT_EQ(to_json(boost::json::value(1e21)), "1e+21");
}

}  // namespace
}  // namespace tolvane::server
