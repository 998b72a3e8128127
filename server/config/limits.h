// What one client may hold of the server: connections, time to send a
// request, and the size of one write. Environment only, read once at start.
#pragma once

#include <cstddef>
#include <string>

namespace tolvane::server::config {

struct ServeLimits {
  // Open connections from one address (reverse proxies in
  // TOLVANE_TRUSTED_PROXIES are not limited: every client arrives from them).
  std::size_t max_connections_per_address = 128;
  // Open connections in all; 0: from the open-file limit.
  std::size_t max_connections = 0;
  // From the first byte of a request to the end of its header.
  int header_timeout_seconds = 10;
  // Slowest body (or answer) accepted, bytes per second.
  std::size_t min_transfer_rate = 16 * 1024;
  // Largest body of one write to the tables API; larger batches are refused
  // and the client is told to send smaller ones.
  std::size_t max_write_bytes = 1024 * 1024;
};

// Reads the TOLVANE_* variables of the limits; throws std::invalid_argument
// naming the bad one.
void read_limits(ServeLimits& limits);
std::string limits_help();

}  // namespace tolvane::server::config
