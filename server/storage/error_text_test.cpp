// Storage refusals stay JSON whatever bytes the path held.
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include "storage/storage_service.h"
#include "testing/temp_store.h"

namespace tolvane::server::storage {
namespace {

TEST(StorageErrorText, UnknownBucketWithBadBytesIsEchoedAsValidJson) {
  testing::TempStore temp;
  config::Settings settings;
  settings.data_dir = temp.dir();
  config::Keys keys{"storage-test-secret-0123456789abcdef", "sb_publishable_test"};
  StorageService service(Context{settings, keys, temp.store()});
  http::Request r;
  r.method = "GET";
  // The bucket segment holds bytes that are not valid UTF-8, and the bucket-not-found message
  // quotes that segment.
  r.path = "/storage/v1/object/public/\xff\xfe/x.png";
  r.headers["apikey"] = keys.anon_key;
  // substr(11) drops "/storage/v1", so handle gets "/object/public/…" as it expects.
  auto reply = service.handle(r, std::string_view(r.path).substr(11));
  EXPECT_EQ(reply.status, 404);
  boost::system::error_code ec;
  auto v = boost::json::parse(reply.body, ec);
  ASSERT_FALSE(ec) << reply.body;
  // The message must carry the expected replacement sequence in place of the bad bytes and still
  // parse.
  EXPECT_NE(std::string(v.at("message").as_string()).find("\xef\xbf\xbd"), std::string::npos) << reply.body;
}

}  // namespace
}  // namespace tolvane::server::storage
