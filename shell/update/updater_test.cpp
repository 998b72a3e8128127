/*
 * Exercises Updater end to end on a loopback HTTP server. UpdaterTest sets up a portable install
 * of 0.1.17 with a current symlink and a download folder. make_package packs a version with tar,
 * publish serves a manifest and a package, and config points an Updater at them with the Base64
 * key. The tests cover successful installs with several signature and transfer forms, refused
 * packages, version gating, hand-made downgrade offers and check failures. expect_untouched
 * asserts that a refusal left the install and the downloads as they were.
 */
#include "updater.h"

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "http_fetch.h"
#include "process.h"
#include "testing/files.h"
#include "testing/http_server.h"
#include "testing/minisign_tool.h"
#include "testing/temp_folder.h"
#include "update_error.h"

namespace tolvane::update {
namespace {

namespace fs = std::filesystem;
using testing::Route;

constexpr const char* kManifestPath = "/brelane-maj/latest.json";
constexpr const char* kPackagePath = "/paquets/tolvane-linux.tar.gz";

std::set<std::string> entries_of(const fs::path& folder) {
  std::set<std::string> names;
  // Names only, one level deep, so a test can assert exactly which entries a folder holds.
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// A portable installation of 0.1.17 and a publisher with a minisign key, on a
// loopback web site.
class UpdaterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    publisher_ = testing::make_key_pair(temp_.path(), "publisher");
    root_ = temp_.path() / "app";
    downloads_ = temp_.path() / "downloads";
    fs::create_directories(downloads_);
    testing::write_file(root_ / "versions" / "0.1.17" / "VERSION", "0.1.17\n");
    // The "old" content lets the tests confirm that the previous version's files survive the
    // switch.
    testing::write_file(root_ / "versions" / "0.1.17" / "bin" / "tolvane", "old");
    fs::create_directory_symlink("versions/0.1.17", root_ / "current");
  }

  // The application folder of `version` as the publisher packs it, with GNU tar.
  fs::path make_package(const std::string& version) {
    fs::path source = temp_.path() / ("source-" + version);
    testing::write_file(source / "VERSION", version + "\n");
    testing::write_file(source / "bin" / "tolvane", "new " + version);
    fs::path archive = temp_.path() / ("tolvane-" + version + ".tar.gz");
    // Uses EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
    // value.
    EXPECT_EQ(run_process({"tar", "-czf", archive.string(), "-C", source.string(), "."}, false).exit_code, 0);
    return archive;
  }

  void publish(const std::string& version, const std::string& package, const std::string& signature,
               Route::Mode mode = Route::Mode::Whole) {
    boost::json::object entry{{"url", server_.url(kPackagePath)}, {"signature", signature}};
    boost::json::object manifest{{"version", version},
                                 {"notes", "Corrections et nouveautés"},
                                 {"pub_date", "2026-12-15T09:00:00Z"},
                                 {"platforms", {{platform_key(InstallForm::Portable), entry}}}};
    server_.set(kManifestPath, Route{boost::json::serialize(manifest)});
    // Both routes are replaced on each call, so a later publish fully overrides an earlier one.
    server_.set(kPackagePath, Route{package, mode});
  }

  UpdaterConfig config() const {
    UpdaterConfig config;
    config.manifest_url = server_.url(kManifestPath);
    // The build setting's form: the key file's Base64 on one line.
    config.public_key = testing::base64(publisher_.public_text);
    config.current_version = "0.1.17";
    config.form = InstallForm::Portable;
    config.portable_root = root_;
    config.download_folder = downloads_;
    return config;
  }

  void expect_untouched(const std::string& what) {
    EXPECT_EQ(fs::read_symlink(root_ / "current"), "versions/0.1.17") << what;
    EXPECT_EQ(entries_of(root_ / "versions"), std::set<std::string>{"0.1.17"}) << what;
    // A refusal must also leave no private download folder behind.
    EXPECT_TRUE(fs::is_empty(downloads_)) << what;
  }

  void reset_install() {
    // Puts current back on 0.1.17 and drops 0.1.18, so each case starts from the same install.
    fs::remove(root_ / "current");
    fs::create_directory_symlink("versions/0.1.17", root_ / "current");
    fs::remove_all(root_ / "versions" / "0.1.18");
  }

  testing::TempFolder temp_;
  testing::HttpServer server_;
  testing::KeyPair publisher_;
  fs::path root_;
  fs::path downloads_;
};

TEST_F(UpdaterTest, SignedUpdateInstalledBesideAndSwitched) {
  struct Case {
    const char* what;
    bool legacy;
    bool signature_as_base64;
    Route::Mode mode;
  };
  // The cases vary the signature encoding or the transfer: a Base64-wrapped prehashed signature, a
  // legacy signature as plain .minisig text, and a download with no announced length.
  const Case cases[] = {
      {"prehashed signature", false, true, Route::Mode::Whole},
      {"legacy signature, .minisig text", true, false, Route::Mode::Whole},
      {"size not announced", false, false, Route::Mode::NoLength},
  };
  fs::path archive = make_package("0.1.18");
  std::string package = testing::read_file(archive);
  for (const Case& c : cases) {
    reset_install();
    // An older version and an interrupted install's leftover, cleared by the next install.
    testing::write_file(root_ / "versions" / "0.1.16" / "VERSION", "0.1.16\n");
    testing::write_file(root_ / "versions" / ".staging-abc123" / "VERSION", "0.1.18\n");
    std::string signature = testing::sign_file(publisher_, archive, c.legacy);
    publish("0.1.18", package, c.signature_as_base64 ? testing::base64(signature) : signature, c.mode);

    Updater updater(config());
    std::optional<UpdateOffer> offer = updater.check();
    ASSERT_TRUE(offer) << c.what;
    EXPECT_EQ(offer->version, "0.1.18");
    EXPECT_EQ(offer->notes, "Corrections et nouveautés");

    std::vector<ProgressEvent> events;
    updater.download_and_install(*offer, [&](const ProgressEvent& event) { events.push_back(event); });

    ASSERT_GE(events.size(), 3u) << c.what;
    EXPECT_EQ(events.front().kind, ProgressEvent::Kind::Started);
    EXPECT_EQ(events.back().kind, ProgressEvent::Kind::Finished);
    std::uint64_t received = 0;
    // Everything between Started and Finished must be Progress, and the chunk sizes must add up to
    // the package size.
    for (std::size_t i = 1; i + 1 < events.size(); ++i) {
      EXPECT_EQ(events[i].kind, ProgressEvent::Kind::Progress) << c.what;
      received += events[i].chunk_length;
    }
    EXPECT_EQ(received, package.size()) << c.what;
    if (c.mode == Route::Mode::NoLength) {
      // Without an announced length, Started carries no content length.
      EXPECT_FALSE(events.front().content_length) << c.what;
    } else {
      EXPECT_EQ(events.front().content_length, std::optional<std::uint64_t>(package.size())) << c.what;
    }

    EXPECT_EQ(fs::read_symlink(root_ / "current"), "versions/0.1.18") << c.what;
    EXPECT_EQ(testing::read_file(root_ / "current" / "bin" / "tolvane"), "new 0.1.18") << c.what;
    EXPECT_EQ(testing::read_file(root_ / "versions" / "0.1.17" / "bin" / "tolvane"), "old") << c.what;
    // The new version folder must end with mode 0755.
    EXPECT_EQ(fs::status(root_ / "versions" / "0.1.18").permissions() & fs::perms::all,
              fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                  fs::perms::others_exec)
        << c.what;
    // Only current and versions stay in the root, and only the old and new versions stay in
    // versions, so the 0.1.16 folder and the staging leftover must be gone.
    EXPECT_EQ(entries_of(root_), (std::set<std::string>{"current", "versions"})) << c.what;
    EXPECT_EQ(entries_of(root_ / "versions"), (std::set<std::string>{"0.1.17", "0.1.18"})) << c.what;
    EXPECT_TRUE(fs::is_empty(downloads_)) << c.what;
  }
}

TEST_F(UpdaterTest, RefusedUpdatesInstallNothing) {
  fs::path archive = make_package("0.1.18");
  std::string package = testing::read_file(archive);
  std::string signature = testing::sign_file(publisher_, archive);
  testing::KeyPair stranger = testing::make_key_pair(temp_.path(), "stranger");
  fs::path older = make_package("0.1.16");

  struct Case {
    const char* what;
    std::function<void()> publish;
    const char* message;
  };
  // Each case publishes a 0.1.18 offer that check accepts but the install must refuse, with a
  // given word expected in the error.
  const std::vector<Case> cases = {
      {"bad signature",
       [&] {
         std::string altered = package;
         // Flipping one bit in the middle keeps the size the same but breaks the signature.
         altered[altered.size() / 2] ^= 0x01;
         publish("0.1.18", altered, signature);
       },
       "signature invalide"},
      {"truncated download", [&] { publish("0.1.18", package, signature, Route::Mode::Truncated); }, "incomplet"},
      {"key id of another key",
       [&] { publish("0.1.18", package, testing::sign_file(stranger, archive)); }, "autre clé"},
      {"trusted comment altered",
       [&] {
         std::string altered = signature;
         std::size_t at = altered.find("trusted comment: tolvane test");
         // 29 is the length of the matched text, so only the case of its last word changes and the
         // signature no longer holds for the trusted comment.
         altered.replace(at, 29, "trusted comment: tolvane TEST");
         publish("0.1.18", package, altered);
       },
       "commentaire"},
      {"older package announced as newer",
       [&] { publish("0.1.18", testing::read_file(older), testing::sign_file(publisher_, older)); }, "0.1.16"},
  };
  for (const Case& c : cases) {
    // Each publish replaces both routes, so one case's package and signature do not carry over to
    // the next.
    c.publish();
    Updater updater(config());
    std::optional<UpdateOffer> offer = updater.check();
    ASSERT_TRUE(offer) << c.what;
    try {
      // No progress listener is passed.
      updater.download_and_install(*offer, nullptr);
      ADD_FAILURE() << c.what << ": installed";
    } catch (const UpdateError& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << c.what << ": " << error.what();
    }
    // Every refusal must leave current, versions and the download folder as they were.
    expect_untouched(c.what);
  }
}

TEST_F(UpdaterTest, OnlyNewerVersionsAreOffered) {
  fs::path archive = make_package("0.1.18");
  std::string signature = testing::sign_file(publisher_, archive);
  struct Case {
    const char* version;
    bool offered;
  };
  for (const Case& c : {Case{"0.1.16", false}, Case{"0.1.17", false}, Case{"0.1.17.0", false},
                        Case{"0.1.17.1", true}, Case{"v0.2", true}}) {
    publish(c.version, testing::read_file(archive), signature);
    EXPECT_EQ(Updater(config()).check().has_value(), c.offered) << c.version;
  }
}

TEST_F(UpdaterTest, DowngradeOfferNeverDownloaded) {
  fs::path archive = make_package("0.1.16");
  publish("0.1.16", testing::read_file(archive), testing::sign_file(publisher_, archive));
  // A validly signed offer built by hand, as a caller could pass without any check.
  UpdateOffer offer{"0.1.16", "", "", server_.url(kPackagePath), testing::sign_file(publisher_, archive)};
  int before = server_.requests();
  EXPECT_THROW(Updater(config()).download_and_install(offer, nullptr), UpdateError);
  // No request reached the server, because the version test comes before any download.
  EXPECT_EQ(server_.requests(), before);
  expect_untouched("downgrade");
}

TEST_F(UpdaterTest, CheckFailuresAreErrors) {
  struct Case {
    const char* what;
    std::function<void(UpdaterConfig&)> prepare;
    const char* message;
  };
  // Each case breaks one input and expects check to throw an UpdateError whose text names the
  // problem.
  const std::vector<Case> cases = {
      {"manifest missing", [&](UpdaterConfig&) { server_.set(kManifestPath, Route{"absent", Route::Mode::Whole, 404}); },
       "HTTP 404"},
      {"manifest not JSON", [&](UpdaterConfig&) { server_.set(kManifestPath, Route{"<html>"}); }, "illisible"},
      {"no package for this machine",
       [&](UpdaterConfig&) { server_.set(kManifestPath, Route{R"({"version":"0.1.18","platforms":{}})"}); },
       "pas de paquet"},
      {"version not dotted numbers",
       [&](UpdaterConfig&) { server_.set(kManifestPath, Route{R"({"version":"../0.1.18"})"}); }, "invalide"},
      {"no public key configured", [&](UpdaterConfig& config) { config.public_key.clear(); }, "clé publique"},
      {"manifest over plain HTTP elsewhere than loopback",
       [&](UpdaterConfig& config) { config.manifest_url = "http://www.brelane.fr/brelane-maj/latest.json"; },
       "HTTPS"},
  };
  for (const Case& c : cases) {
    UpdaterConfig updater_config = config();
    // prepare may change the server's routes or this copy of the config.
    c.prepare(updater_config);
    try {
      Updater(updater_config).check();
      ADD_FAILURE() << c.what << ": no error";
    } catch (const UpdateError& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << c.what << ": " << error.what();
    }
  }
}

TEST(FetchableUrl, HttpsOrLoopback) {
  // Plain HTTP is accepted only for loopback hosts; any other host needs HTTPS.
  for (const char* good : {"https://www.brelane.fr/brelane-maj/latest.json", "http://127.0.0.1:8080/x",
                           "http://localhost/x", "http://[::1]:9/x"}) {
    EXPECT_NO_THROW(check_fetchable_url(good)) << good;
  }
  // The last bad URL starts like a loopback address but names another host, and the other schemes
  // are refused whatever the host.
  for (const char* bad : {"http://www.brelane.fr/x", "file:///etc/passwd", "ftp://127.0.0.1/x", "pas une adresse",
                          "http://127.0.0.1.evil.example/x"}) {
    EXPECT_THROW(check_fetchable_url(bad), UpdateError) << bad;
  }
}

}  // namespace
}  // namespace tolvane::update
