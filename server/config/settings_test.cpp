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

TEST(Settings, IdentityProvidersComeWholeFromTheEnvironment) {
  const char* vars[] = {"TOLVANE_OIDC_GOOGLE_ISSUER", "TOLVANE_OIDC_GOOGLE_CLIENT_ID", "TOLVANE_OIDC_GOOGLE_CLIENT_SECRET",
                        "TOLVANE_OIDC_ALLOW_HTTP"};
  auto clear = [&] {
    for (const char* v : vars) ::unsetenv(v);
  };
  Command cmd;
  clear();
  Settings none = parse({}, cmd);
  EXPECT_EQ(none.oidc("google"), nullptr);
  EXPECT_EQ(none.oidc("azure"), nullptr);
  EXPECT_FALSE(none.oidc_allow_http);

  ::setenv("TOLVANE_OIDC_GOOGLE_ISSUER", "https://accounts.google.com", 1);
  ::setenv("TOLVANE_OIDC_GOOGLE_CLIENT_ID", "id-123", 1);
  ::setenv("TOLVANE_OIDC_GOOGLE_CLIENT_SECRET", "tres-secret", 1);
  Settings google = parse({}, cmd);
  ASSERT_NE(google.oidc("google"), nullptr);
  EXPECT_EQ(google.oidc("google")->client_id, "id-123");
  EXPECT_EQ(google.oidc("google")->client_secret, "tres-secret");
  EXPECT_EQ(google.oidc("azure"), nullptr);

  // Incomplete or plain-http settings stop the start, naming the variable, never the secret.
  ::unsetenv("TOLVANE_OIDC_GOOGLE_CLIENT_ID");
  try {
    parse({}, cmd);
    ADD_FAILURE() << "a provider without client id accepted";
  } catch (const std::invalid_argument& e) {
    EXPECT_NE(std::string(e.what()).find("TOLVANE_OIDC_GOOGLE_CLIENT_ID"), std::string::npos) << e.what();
    EXPECT_EQ(std::string(e.what()).find("tres-secret"), std::string::npos);
  }
  ::setenv("TOLVANE_OIDC_GOOGLE_CLIENT_ID", "id-123", 1);
  ::setenv("TOLVANE_OIDC_GOOGLE_ISSUER", "http://127.0.0.1:9999", 1);
  EXPECT_THROW(parse({}, cmd), std::invalid_argument);
  ::setenv("TOLVANE_OIDC_ALLOW_HTTP", "1", 1);
  EXPECT_NE(parse({}, cmd).oidc("google"), nullptr);
  ::setenv("TOLVANE_OIDC_GOOGLE_ISSUER", "https://idp.exemple.fr/?tenant=x", 1);
  EXPECT_THROW(parse({}, cmd), std::invalid_argument);
  clear();

  const std::string help = help_text();
  for (const char* name : {"TOLVANE_OIDC_GOOGLE_ISSUER", "TOLVANE_OIDC_GOOGLE_CLIENT_ID",
                           "TOLVANE_OIDC_GOOGLE_CLIENT_SECRET", "TOLVANE_OIDC_AZURE_ISSUER", "TOLVANE_OIDC_AZURE_CLIENT_ID",
                           "TOLVANE_OIDC_AZURE_CLIENT_SECRET", "TOLVANE_OIDC_ALLOW_HTTP"})
    EXPECT_NE(help.find(name), std::string::npos) << name;
}


TEST(Settings, ConfirmationFollowsMailUnlessSetAndProxiesAreAddresses) {
  struct Case {
    const char* outbox;
    const char* smtp;
    const char* confirm;
    bool expected;
  } cases[] = {
      {nullptr, nullptr, nullptr, false}, {"/tmp/out", nullptr, nullptr, true}, {nullptr, "smtp://mx", nullptr, true},
      {"/tmp/out", nullptr, "false", false}, {nullptr, nullptr, "true", true},
  };
  Command cmd;
  for (const auto& c : cases) {
    auto set = [](const char* name, const char* v) { v ? ::setenv(name, v, 1) : ::unsetenv(name); };
    set("TOLVANE_MAIL_OUTBOX", c.outbox);
    set("TOLVANE_SMTP_URL", c.smtp);
    set("TOLVANE_CONFIRM_EMAIL", c.confirm);
    EXPECT_EQ(parse({}, cmd).confirm_email, c.expected) << (c.outbox ? c.outbox : "") << (c.smtp ? c.smtp : "")
                                                       << (c.confirm ? c.confirm : "");
  }
  for (const char* name : {"TOLVANE_MAIL_OUTBOX", "TOLVANE_SMTP_URL", "TOLVANE_CONFIRM_EMAIL"}) ::unsetenv(name);

  ::setenv("TOLVANE_TRUSTED_PROXIES", "10.0.0.1, ::1", 1);
  EXPECT_EQ(parse({}, cmd).trusted_proxies, (std::vector<std::string>{"10.0.0.1", "::1"}));
  ::setenv("TOLVANE_TRUSTED_PROXIES", "proxy.local", 1);
  EXPECT_THROW(parse({}, cmd), std::invalid_argument);
  ::unsetenv("TOLVANE_TRUSTED_PROXIES");
  EXPECT_NE(help_text().find("TOLVANE_TRUSTED_PROXIES"), std::string::npos);
}

}  // namespace
}  // namespace tolvane::server::config
