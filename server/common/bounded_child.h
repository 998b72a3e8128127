// Work on untrusted bytes done in a child process with limits: this very
// program (/proc/self/exe, so the same build whether it is tolvane-server or
// the desktop window that embeds the backend) started with posix_spawn under
// a hidden sub-command, the bytes on its standard input, the answer on its
// standard output. The parent kills it at a wall-clock deadline; the child
// limits its own CPU time and address space before it reads anything.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::server::common {

struct ChildLimits {
  std::chrono::milliseconds deadline{5000};  // wall clock, from the start
  std::size_t max_output = 8 * 1024 * 1024;  // bytes read back; more kills the child
};

struct ChildResult {
  enum class Outcome { exited, signalled, timed_out, too_much_output, not_started };
  Outcome outcome = Outcome::not_started;
  int code = 0;  // exit status, or the signal that ended it
  std::string output;
};

// Runs `/proc/self/exe args...` with `input` on its standard input. Every
// descriptor but the two ends of its channel is closed in the child; its
// standard error goes to /dev/null; it gets only the environment a renderer
// needs (no keys or secrets). Blocks the calling thread until the child ends.
ChildResult run_self(const std::vector<std::string>& args, std::string_view input, const ChildLimits& limits);

// In the child, first thing: no more than `cpu_seconds` of CPU time and
// `memory_bytes` of address space (none under AddressSanitizer, which maps
// terabytes of shadow), no core file, no file written.
void limit_self(int cpu_seconds, std::uint64_t memory_bytes);

// Reads standard input to its end (at most `max_bytes`; false beyond) and
// writes a whole answer to standard output, retrying short writes.
bool read_stdin(std::string& out, std::size_t max_bytes);
bool write_stdout(std::string_view bytes);

}  // namespace tolvane::server::common
