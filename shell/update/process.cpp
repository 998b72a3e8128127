/*
 * Starts a program through PATH with posix_spawnp, optionally piping its standard output back, and
 * waits for it. Output is read to its end before waiting, so the child never stalls on a full
 * pipe.
 */
#include "process.h"

#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "update_error.h"

extern char** environ;

namespace tolvane::update {

ProcessResult run_process(const std::vector<std::string>& argv, bool capture_output) {
  if (argv.empty()) throw UpdateError("aucune commande à lancer");
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  int pipe_fds[2] = {-1, -1};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (capture_output) {
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) throw UpdateError("tube impossible à créer");
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  }
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write end closes here, or the read loop below would never reach end of file.
  if (capture_output) ::close(pipe_fds[1]);
  if (rc != 0) {
    if (capture_output) ::close(pipe_fds[0]);
    throw UpdateError("impossible de lancer " + argv[0]);
  }

  ProcessResult result;
  if (capture_output) {
    char buffer[4096];
    for (;;) {
      ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      // Beyond 1 MiB, reading goes on without keeping anything, so the pipe keeps draining.
      if (result.output.size() < (1 << 20)) result.output.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipe_fds[0]);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw UpdateError("attente de " + argv[0] + " impossible");
  }
  // A child killed by a signal leaves exit_code at -1.
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  return result;
}

}  // namespace tolvane::update
