// Every connection holds a file descriptor: the server takes the highest
// open-file limit the system grants it, and keeps some for its database
// and files.
#pragma once

#include <cstddef>

namespace tolvane::server::http {

struct FileLimit {
  std::size_t before = 0;  // soft limit found at start
  std::size_t now = 0;     // soft limit after raising it to the hard one
  std::size_t hard = 0;
};

// Raises the soft limit to the hard limit (both unlimited count as 1 << 20).
FileLimit raise_file_limit();

// Connections the server accepts at once under `files` descriptors.
std::size_t connections_for(std::size_t files);

}  // namespace tolvane::server::http
