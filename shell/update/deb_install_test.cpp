/*
 * Runs the Debian path of Updater end to end. Each test builds a real package with dpkg-deb, signs
 * it with a fresh minisign key pair and serves it with a manifest from a loopback HTTP server. It
 * then runs check and download_and_install with an installer that only copies the file it gets, so
 * whether received_ exists shows whether anything reached the installer.
 */
#include "deb_install.h"

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include "process.h"
#include "testing/files.h"
#include "testing/http_server.h"
#include "testing/minisign_tool.h"
#include "testing/temp_folder.h"
#include "update_error.h"
#include "updater.h"

namespace tolvane::update {
namespace {

namespace fs = std::filesystem;

// A real .deb built by dpkg-deb, offered through a loopback manifest; the
// installer is a command that copies what it receives, so the test sees
// exactly what would reach apt.
class DebUpdateTest : public ::testing::Test {
 protected:
  void SetUp() override { publisher_ = testing::make_key_pair(temp_.path(), "publisher"); }

  fs::path build_deb(const std::string& package, const std::string& version) {
    fs::path tree = temp_.path() / (package + "-" + version);
    testing::write_file(tree / "DEBIAN" / "control", "Package: " + package + "\nVersion: " + version +
                                                         "\nArchitecture: all\nMaintainer: Test <test@example.org>\n"
                                                         "Description: test\n");
    testing::write_file(tree / "usr" / "share" / "doc" / package / "README", version);
    fs::path deb = temp_.path() / (package + "_" + version + ".deb");
    // --root-owner-group makes the files inside owned by root, whoever runs the test.
    ProcessResult built = run_process({"dpkg-deb", "--root-owner-group", "--build", tree.string(), deb.string()}, true);
    EXPECT_EQ(built.exit_code, 0);
    return deb;
  }

  void publish(const std::string& package, const std::string& signature) {
    boost::json::object entry{{"url", server_.url("/tolvane.deb")}, {"signature", signature}};
    // The manifest always offers 0.1.18, whatever version the served package carries inside, so a
    // package that disagrees with the offer can be tested.
    boost::json::object manifest{{"version", "0.1.18"}, {"platforms", {{platform_key(InstallForm::Deb), entry}}}};
    server_.set("/latest.json", testing::Route{boost::json::serialize(manifest)});
    server_.set("/tolvane.deb", testing::Route{package});
  }

  // Runs check and install; answers the error's text, empty on success.
  std::string update() {
    UpdaterConfig config;
    config.manifest_url = server_.url("/latest.json");
    config.public_key = publisher_.public_text;
    config.current_version = "0.1.17";
    config.form = InstallForm::Deb;
    // With sh -c, the first argument after the script becomes $0, and the updater appends the
    // package's path there, so cp copies that package to received_.
    config.deb_installer = {"sh", "-c", "cp \"$0\" \"" + received_.string() + "\""};
    config.download_folder = temp_.path();
    try {
      Updater updater(config);
      updater.download_and_install(updater.check().value(), nullptr);
      return "";
    } catch (const UpdateError& error) {
      return error.what();
    }
  }

  testing::TempFolder temp_;
  testing::HttpServer server_;
  testing::KeyPair publisher_;
  // Declared after temp_, so temp_ already exists when this initializer asks for its path.
  fs::path received_ = temp_.path() / "received.deb";
};

TEST_F(DebUpdateTest, VerifiedPackageHandedToTheInstaller) {
  fs::path deb = build_deb("tolvane", "0.1.18");
  publish(testing::read_file(deb), testing::sign_file(publisher_, deb));
  EXPECT_EQ(update(), "");
  EXPECT_EQ(testing::read_file(received_), testing::read_file(deb));
}

TEST_F(DebUpdateTest, RefusedPackageNeverReachesTheInstaller) {
  struct Case {
    const char* what;
    fs::path deb;
    bool tamper;
    const char* message;
  };
  // Each case must be refused at a different check: the signature, the package name, or the
  // version inside against the one offered (0.1.16 against 0.1.18).
  const Case cases[] = {
      {"bad signature", build_deb("tolvane", "0.1.18"), true, "signature invalide"},
      {"another package", build_deb("autre", "0.1.18"), false, "autre"},
      {"older version inside", build_deb("tolvane", "0.1.16"), false, "0.1.16"},
  };
  for (const Case& c : cases) {
    std::string bytes = testing::read_file(c.deb);
    std::string signature = testing::sign_file(publisher_, c.deb);
    // The byte is flipped after signing, so the signature still covers the untouched bytes and
    // verification has to fail.
    if (c.tamper) bytes[bytes.size() - 20] ^= 0x20;
    publish(bytes, signature);
    std::string error = update();
    EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    // No case succeeds, so received_ is never created, and each case's check stays independent of
    // the ones before it.
    EXPECT_FALSE(fs::exists(received_)) << c.what;
  }
}

}  // namespace
}  // namespace tolvane::update
