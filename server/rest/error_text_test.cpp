// Error replies stay JSON whatever bytes the path held.
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include "testing/rest_client.h"

namespace tolvane::server::rest {
namespace {

TEST(ErrorText, NamesWithBadBytesAreEchoedAsValidJson) {
  // Found by fuzzing: the function name was echoed byte for byte.
  testing::RestClient api;
  std::string user = new_uuid();
  for (const std::string target : {"/rpc/is_\xd4" "admin", "/clients\xff\xfe", "/clients?select=nom\xc0\xaf"}) {
    auto r = api.call(user, target.starts_with("/rpc") ? "POST" : "GET", target, "{}");
    EXPECT_GE(r.status, 400) << target;
    boost::system::error_code ec;
    auto v = boost::json::parse(r.body, ec);
    ASSERT_FALSE(ec) << target << ": " << r.body;
    EXPECT_NE(std::string(v.at("message").as_string()).find("\xef\xbf\xbd"), std::string::npos) << r.body;
  }
}

}  // namespace
}  // namespace tolvane::server::rest
