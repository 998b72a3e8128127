#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "config/settings.h"

namespace tolvane::server::config {
namespace {

// argv must hold a mutable char*, so the program name lives in a static string whose data() stays
// valid across calls; only argv[0] is passed, so settings come from the environment alone.
Settings parse_env_only() {
  static std::string name = "tolvane-server";
  char* argv[] = {name.data()};
  Command cmd;
  return parse_settings(1, argv, cmd);
}

// The variables are set process-wide and unset at the end, so later tests in the same process see
// the defaults again; EXPECT_ failures do not stop the test before that cleanup.
TEST(SignInSettings, DefaultsValuesAndRefusals) {
  Settings d = parse_env_only();
  EXPECT_EQ(d.signin_per_client, 5);
  EXPECT_EQ(d.signin_per_email, 10);
  EXPECT_EQ(d.signin_window, 900);

  ::setenv("TOLVANE_SIGNIN_PER_CLIENT", "3", 1);
  ::setenv("TOLVANE_SIGNIN_PER_EMAIL", "20", 1);
  ::setenv("TOLVANE_SIGNIN_WINDOW", "3600", 1);
  Settings s = parse_env_only();
  EXPECT_EQ(s.signin_per_client, 3);
  EXPECT_EQ(s.signin_per_email, 20);
  EXPECT_EQ(s.signin_window, 3600);

  // Only the per-email variable is varied, with the other two still set to valid values, so the
  // error must name it and not the others.
  for (const char* bad : {"0", "-1", "10x", "", "1e3", "99999999999"}) {
    ::setenv("TOLVANE_SIGNIN_PER_EMAIL", bad, 1);
    try {
      parse_env_only();
      ADD_FAILURE() << "accepted \"" << bad << "\"";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find("TOLVANE_SIGNIN_PER_EMAIL"), std::string::npos) << e.what();
    }
  }
  // Unsets every variable set above, including the last bad value left in
  // TOLVANE_SIGNIN_PER_EMAIL.
  for (const char* name : {"TOLVANE_SIGNIN_PER_CLIENT", "TOLVANE_SIGNIN_PER_EMAIL", "TOLVANE_SIGNIN_WINDOW"})
    ::unsetenv(name);
  EXPECT_NE(help_text().find("TOLVANE_SIGNIN_PER_EMAIL"), std::string::npos);
}

}  // namespace
}  // namespace tolvane::server::config
