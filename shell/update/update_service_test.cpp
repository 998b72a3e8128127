/*
 * Runs UpdateService against a loopback HTTP server. SetUp lays out a portable install of 0.1.17,
 * packs and signs a 0.1.18 archive, publishes its manifest and builds the service. The check and
 * install helpers turn the service's asynchronous callbacks into a blocking Outcome through a
 * promise. The tests drive the check-then-install order and the failure path.
 */
#include "update_service.h"

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <future>
#include <vector>

#include "process.h"
#include "testing/files.h"
#include "testing/http_server.h"
#include "testing/minisign_tool.h"
#include "testing/temp_folder.h"

namespace tolvane::update {
namespace {

namespace fs = std::filesystem;
namespace json = boost::json;

// What one command call answered: the JSON, or the failure's text.
struct Outcome {
  bool ok = false;
  json::value value;
  std::string message;
};

class UpdateServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::KeyPair key = testing::make_key_pair(temp_.path(), "publisher");
    root_ = temp_.path() / "app";
    testing::write_file(root_ / "versions" / "0.1.17" / "VERSION", "0.1.17\n");
    // current is a relative symlink into versions, and a successful install is expected to repoint
    // it.
    fs::create_directory_symlink("versions/0.1.17", root_ / "current");

    // Incompressible, so that the download spans several progress steps.
    fs::path source = temp_.path() / "source";
    std::string noise(700000, '\0');
    unsigned state = 7;
    // Each byte is the top byte of a simple recurrence, so gzip cannot shrink the 700000 bytes and
    // the archive spans more than two 256 KiB steps.
    for (char& c : noise) c = static_cast<char>((state = state * 1103515245u + 12345u) >> 24);
    testing::write_file(source / "VERSION", "0.1.18\n");
    testing::write_file(source / "data.bin", noise);
    fs::path archive = temp_.path() / "tolvane.tar.gz";
    ASSERT_EQ(run_process({"tar", "-czf", archive.string(), "-C", source.string(), "."}, false).exit_code, 0);
    package_ = testing::read_file(archive);

    json::object entry{{"url", server_.url("/tolvane.tar.gz")}, {"signature", testing::sign_file(key, archive)}};
    // No pub_date is published, so the checked answer's date is expected to be empty.
    json::object manifest{{"version", "0.1.18"}, {"notes", "Notes"}, {"platforms", {{platform_key(InstallForm::Portable), entry}}}};
    server_.set("/latest.json", testing::Route{json::serialize(manifest)});
    server_.set("/tolvane.tar.gz", testing::Route{package_});

    UpdaterConfig config;
    config.manifest_url = server_.url("/latest.json");
    config.public_key = key.public_text;
    config.current_version = "0.1.17";
    config.form = InstallForm::Portable;
    config.portable_root = root_;
    config.download_folder = temp_.path();
    service_ = UpdateService::create(config);
  }

  Outcome check() {
    // Held by both callbacks, so the promise lives as long as any copy of them, including the
    // copies the detached thread destroys after this call returns.
    auto done = std::make_shared<std::promise<Outcome>>();
    service_->check([done](const json::value& v) { done->set_value({true, v, ""}); },
                    [done](const std::string& m) { done->set_value({false, nullptr, m}); });
    return done->get_future().get();
  }

  Outcome install(std::vector<json::value>* events) {
    auto done = std::make_shared<std::promise<Outcome>>();
    // Events are pushed from the worker thread. They are read only after the future returns,
    // because answer is called after the last emit on that same thread.
    service_->download_and_install([events](const json::value& e) { events->push_back(e); },
                                   [done](const json::value& v) { done->set_value({true, v, ""}); },
                                   [done](const std::string& m) { done->set_value({false, nullptr, m}); });
    return done->get_future().get();
  }

  testing::TempFolder temp_;
  testing::HttpServer server_;
  fs::path root_;
  std::string package_;
  std::shared_ptr<UpdateService> service_;
};

TEST_F(UpdateServiceTest, CheckThenInstallWithProgressEvents) {
  std::vector<json::value> events;
  // Before any check the service holds no offer, so it refuses to install.
  Outcome early = install(&events);
  EXPECT_FALSE(early.ok);
  EXPECT_NE(early.message.find("vérifiez d'abord"), std::string::npos);

  Outcome found = check();
  ASSERT_TRUE(found.ok) << found.message;
  EXPECT_EQ(found.value, json::parse(R"({"status":"available","version":"0.1.18","body":"Notes","date":""})"));

  Outcome installed = install(&events);
  ASSERT_TRUE(installed.ok) << installed.message;
  // At least Started, two gathered Progress events and Finished.
  ASSERT_GE(events.size(), 4u);
  EXPECT_EQ(events.front(), json::parse(R"({"event":"Started","data":{"contentLength":)" +
                                        std::to_string(package_.size()) + "}}"));
  EXPECT_EQ(events.back(), json::parse(R"({"event":"Finished"})"));
  std::uint64_t received = 0;
  for (std::size_t i = 1; i + 1 < events.size(); ++i) {
    EXPECT_EQ(events[i].at("event"), "Progress");
    received += events[i].at("data").at("chunkLength").to_number<std::uint64_t>();
  }
  EXPECT_EQ(received, package_.size());
  // Every gathered Progress event except the last holds at least 262144 bytes. An archive of about
  // 700000 bytes therefore allows at most 2 + 2 + 1 = 5 events.
  EXPECT_LE(events.size(), 2 + package_.size() / (256 * 1024) + 1);  // gathered, not one per network chunk
  EXPECT_EQ(fs::read_symlink(root_ / "current"), "versions/0.1.18");
}

TEST_F(UpdateServiceTest, FailuresReachTheCaller) {
  // The manifest answers with status 500, and that status must reach the caller's Failure text.
  server_.set("/latest.json", testing::Route{"", testing::Route::Mode::Whole, 500});
  Outcome failed = check();
  EXPECT_FALSE(failed.ok);
  EXPECT_NE(failed.message.find("HTTP 500"), std::string::npos) << failed.message;
}

}  // namespace
}  // namespace tolvane::update
