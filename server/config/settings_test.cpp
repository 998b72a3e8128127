#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

#include "config/settings.h"

namespace tolvane::server::config {
namespace {

Settings parse(std::vector<std::string> args, Command& cmd) {
  std::vector<char*> argv;
  static std::string name = "tolvane-server";
  argv.push_back(name.data());
  for (auto& a : args) argv.push_back(a.data());
  return parse_settings(static_cast<int>(argv.size()), argv.data(), cmd);
}

TEST(Settings, FlagsWinOverEnvironmentAndDefaultsHold) {
  ::setenv("TOLVANE_LISTEN", "0.0.0.0:9000", 1);
  ::setenv("TOLVANE_DATA", "/srv/env-data", 1);
  ::setenv("TOLVANE_CONFIRM_EMAIL", "true", 1);
  ::setenv("TOLVANE_ALLOWED_ORIGINS", "tauri://localhost, https://app.example.fr", 1);
  Command cmd;
  Settings s = parse({"--data", "/srv/flag-data"}, cmd);
  ::unsetenv("TOLVANE_LISTEN");
  ::unsetenv("TOLVANE_DATA");
  ::unsetenv("TOLVANE_CONFIRM_EMAIL");
  ::unsetenv("TOLVANE_ALLOWED_ORIGINS");
  EXPECT_EQ(s.data_dir, "/srv/flag-data");
  EXPECT_EQ(s.listen_host, "0.0.0.0");
  EXPECT_EQ(s.listen_port, 9000);
  EXPECT_TRUE(s.confirm_email);
  EXPECT_EQ(s.allowed_origins, (std::vector<std::string>{"tauri://localhost", "https://app.example.fr"}));
  EXPECT_EQ(s.sqlite_path(), "/srv/flag-data/tolvane.db");
  EXPECT_EQ(s.public_origin(), "http://127.0.0.1:9000");

  Settings d = parse({}, cmd);
  EXPECT_EQ(d.listen, "127.0.0.1:8080");
  EXPECT_EQ(d.data_dir, "./data");
  EXPECT_FALSE(d.confirm_email);
  EXPECT_EQ(parse({"--database=sqlite:/tmp/x.db"}, cmd).sqlite_path(), "/tmp/x.db");
}

TEST(Settings, BadValuesAreRefusedWithTheirName) {
  Command cmd;
  for (std::vector<std::string> bad : std::vector<std::vector<std::string>>{
           {"--listen", "nowhere"}, {"--listen", "127.0.0.1:99999"}, {"--database", "mysql://x"}, {"--bogus"}, {"--data"}}) {
    try {
      parse(bad, cmd);
      ADD_FAILURE() << bad[0] << " accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(bad[0].substr(0, 6)), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace tolvane::server::config
