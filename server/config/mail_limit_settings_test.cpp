#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

#include "config/settings.h"

namespace tolvane::server::config {
namespace {

Settings parse_env(const char* name, const char* value) {
  ::setenv(name, value, 1);
  Command cmd;
  char program[] = "tolvane-server";
  char* argv[] = {program};
  try {
    Settings s = parse_settings(1, argv, cmd);
    ::unsetenv(name);
    return s;
  } catch (...) {
    ::unsetenv(name);
    throw;
  }
}

TEST(MailLimitSettings, DefaultsHoldAndEachLimitIsAPositiveWholeNumber) {
  Command cmd;
  char program[] = "tolvane-server";
  char* argv[] = {program};
  Settings d = parse_settings(1, argv, cmd);
  EXPECT_EQ(d.mail_limit_hour, 50);
  EXPECT_EQ(d.mail_limit_day, 200);
  EXPECT_EQ(d.mail_limit_new_account_day, 20);

  EXPECT_EQ(parse_env("TOLVANE_MAIL_LIMIT_HOUR", "7").mail_limit_hour, 7);
  EXPECT_EQ(parse_env("TOLVANE_MAIL_LIMIT_DAY", "900").mail_limit_day, 900);
  EXPECT_EQ(parse_env("TOLVANE_MAIL_LIMIT_NEW_ACCOUNT_DAY", "3").mail_limit_new_account_day, 3);
  for (const char* bad : {"0", "-5", "ten", "12x", "99999999999"}) {
    try {
      parse_env("TOLVANE_MAIL_LIMIT_DAY", bad);
      ADD_FAILURE() << bad << " accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find("TOLVANE_MAIL_LIMIT_DAY"), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace tolvane::server::config
