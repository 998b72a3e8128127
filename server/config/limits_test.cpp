#include "config/limits.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

namespace tolvane::server::config {
namespace {

TEST(ServeLimits, DefaultsHoldAndEachVariableIsReadOrRefusedByName) {
  ServeLimits d;
  read_limits(d);
  EXPECT_EQ(d.max_connections_per_address, 128u);
  EXPECT_EQ(d.max_connections, 0u);
  EXPECT_EQ(d.header_timeout_seconds, 10);
  EXPECT_EQ(d.max_write_bytes, 1024u * 1024);

  ::setenv("TOLVANE_MAX_CONNECTIONS_PER_ADDRESS", "16", 1);
  ::setenv("TOLVANE_HEADER_TIMEOUT", "2", 1);
  ::setenv("TOLVANE_MAX_WRITE_BYTES", "524288", 1);
  ServeLimits s;
  read_limits(s);
  EXPECT_EQ(s.max_connections_per_address, 16u);
  EXPECT_EQ(s.header_timeout_seconds, 2);
  EXPECT_EQ(s.max_write_bytes, 524288u);
  ::unsetenv("TOLVANE_MAX_CONNECTIONS_PER_ADDRESS");
  ::unsetenv("TOLVANE_HEADER_TIMEOUT");
  ::unsetenv("TOLVANE_MAX_WRITE_BYTES");

  const std::pair<const char*, const char*> bad[] = {
      {"TOLVANE_MAX_CONNECTIONS_PER_ADDRESS", "0"},
      {"TOLVANE_HEADER_TIMEOUT", "-1"},
      {"TOLVANE_MIN_TRANSFER_RATE", "fast"},
      {"TOLVANE_MAX_WRITE_BYTES", "100"},
      {"TOLVANE_MAX_CONNECTIONS", "99999999999999999999"},
  };
  for (const auto& [name, value] : bad) {
    ::setenv(name, value, 1);
    ServeLimits l;
    try {
      read_limits(l);
      ADD_FAILURE() << name << "=" << value << " accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
    }
    ::unsetenv(name);
  }
}

}  // namespace
}  // namespace tolvane::server::config
