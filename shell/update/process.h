// Running a helper program with its arguments as given (no shell).
#pragma once

#include <string>
#include <vector>

namespace tolvane::update {

struct ProcessResult {
  int exit_code = -1;  // -1 when it did not exit normally
  std::string output;  // standard output, when captured
};

// Runs argv[0] (looked up in PATH) and waits for it. Throws UpdateError when
// it cannot be started.
ProcessResult run_process(const std::vector<std::string>& argv, bool capture_output);

}  // namespace tolvane::update
