#include "config/limits.h"

#include <cstdlib>
#include <stdexcept>

namespace tolvane::server::config {

namespace {

// A whole number within [low, high], or the variable is named in the error.
std::size_t number(const char* name, const char* text, std::size_t low, std::size_t high) {
  std::string s = text;
  if (s.empty() || s.size() > 12 || s.find_first_not_of("0123456789") != std::string::npos)
    throw std::invalid_argument(std::string(name) + ": expected a whole number, got \"" + s.substr(0, 40) + "\"");
  std::size_t v = std::stoull(s);
  if (v < low || v > high)
    throw std::invalid_argument(std::string(name) + ": expected a number from " + std::to_string(low) + " to " +
                                std::to_string(high) + ", got " + s);
  return v;
}

}  // namespace

void read_limits(ServeLimits& l) {
  if (const char* v = std::getenv("TOLVANE_MAX_CONNECTIONS_PER_ADDRESS"))
    l.max_connections_per_address = number("TOLVANE_MAX_CONNECTIONS_PER_ADDRESS", v, 1, 1000000);
  if (const char* v = std::getenv("TOLVANE_MAX_CONNECTIONS"))
    l.max_connections = number("TOLVANE_MAX_CONNECTIONS", v, 0, 10000000);
  if (const char* v = std::getenv("TOLVANE_HEADER_TIMEOUT"))
    l.header_timeout_seconds = static_cast<int>(number("TOLVANE_HEADER_TIMEOUT", v, 1, 3600));
  if (const char* v = std::getenv("TOLVANE_MIN_TRANSFER_RATE"))
    l.min_transfer_rate = number("TOLVANE_MIN_TRANSFER_RATE", v, 1, 1u << 30);
  if (const char* v = std::getenv("TOLVANE_MAX_WRITE_BYTES"))
    l.max_write_bytes = number("TOLVANE_MAX_WRITE_BYTES", v, 64 * 1024, 20 * 1024 * 1024);
}

std::string limits_help() {
  return "  TOLVANE_MAX_CONNECTIONS_PER_ADDRESS\n      open connections from one client address; trusted proxies are not\n"
         "      limited (default 128)\n"
         "  TOLVANE_MAX_CONNECTIONS\n      open connections in all (default: from the open-file limit, which the server\n"
         "      raises to the system's ceiling at start)\n"
         "  TOLVANE_HEADER_TIMEOUT\n      seconds from a request's first byte to the end of its header (default 10)\n"
         "  TOLVANE_MIN_TRANSFER_RATE\n      slowest request body or answer, bytes per second (default 16384)\n"
         "  TOLVANE_MAX_WRITE_BYTES\n      largest body of one write to the tables API, bytes (default 1048576)\n";
}

}  // namespace tolvane::server::config
