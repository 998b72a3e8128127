/*
 * Runs a copy of the current executable as a limited child and talks to it over one Unix socket
 * pair used as both its standard input and output. The parent streams the input while it reads the
 * answer in one poll loop bounded by a wall-clock deadline and an output cap, then reaps the
 * child. A timeout or overflow kills the child, and the output is kept only when it exited on its
 * own. The other three functions run in the child: limit_self first, then read_stdin, then
 * write_stdout for the answer.
 */
#include "common/bounded_child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

extern char** environ;

namespace tolvane::server::common {

namespace {

#if defined(__SANITIZE_ADDRESS__)
// GCC defines __SANITIZE_ADDRESS__, while Clang reports the sanitizer through __has_feature. Both
// are checked so limit_self can skip the address-space limit.
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// What a renderer may need from the environment (fonts, locale, the
// sanitizers' reports); keys, secrets and database addresses stay behind.
bool passed_on(std::string_view entry) {
  static constexpr std::string_view kNames[] = {
      "PATH", "HOME", "LANG", "LC_ALL", "LC_CTYPE", "TMPDIR", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME",
      "XDG_DATA_DIRS", "XDG_CONFIG_DIRS", "FONTCONFIG_FILE", "FONTCONFIG_PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS",
      "LSAN_OPTIONS"};
  // An entry without '=' is dropped. The name before '=' must match a listed name exactly, so
  // LANGUAGE or PATH_EXTRA do not pass.
  const auto eq = entry.find('=');
  if (eq == std::string_view::npos) return false;
  for (auto name : kNames)
    if (entry.substr(0, eq) == name) return true;
  return false;
}

// Owns the file actions and attributes for one posix_spawn call and destroys them on every return
// path of run_self.
class Spawn {
 public:
  Spawn() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
  }
  ~Spawn() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
};

// Resets the descriptor to -1, so a second call on the same variable does nothing.
void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Ends the child and collects it, so that no zombie is left behind.
int reap(pid_t pid, bool kill_first) {
  if (kill_first) ::kill(pid, SIGKILL);
  int status = 0;
  // waitpid is retried when a signal interrupts it, so the child is always collected. The status
  // is returned for decoding with the W* macros.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

}  // namespace

ChildResult run_self(const std::vector<std::string>& args, std::string_view input, const ChildLimits& limits) {
  using clock = std::chrono::steady_clock;
  ChildResult result;
  const auto deadline = clock::now() + limits.deadline;

  // One socket pair is both ends: the child reads its standard input to its
  // end and answers on its standard output. send() with MSG_NOSIGNAL: a
  // child that died never raises SIGPIPE in the server.
  int pair[2];
  // If the socket pair cannot be made, the result keeps its default outcome, not_started, with
  // empty output.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return result;
  int ours = pair[0], theirs = pair[1];

  Spawn spawn;
  // The duplicated descriptors do not keep close-on-exec, unlike the originals from SOCK_CLOEXEC,
  // so the child keeps fds 0 and 1 across exec.
  posix_spawn_file_actions_adddup2(&spawn.actions, theirs, STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&spawn.actions, theirs, STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&spawn.actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  // Whatever the server holds open (connections, database, files), even a
  // descriptor some library opened without close-on-exec, stays here.
  posix_spawn_file_actions_addclosefrom_np(&spawn.actions, STDERR_FILENO + 1);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  // The child starts with no blocked signals and every signal at its default action, whatever the
  // server blocks or ignores.
  posix_spawnattr_setsigmask(&spawn.attr, &none);
  posix_spawnattr_setsigdefault(&spawn.attr, &all);
  posix_spawnattr_setflags(&spawn.attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> argv;
  // posix_spawn does not write through argv. The cast only fits its char* interface, and the
  // strings in args must outlive the call.
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  // The kept pointers point into the server's own environ, not copies. They need to stay valid
  // only until posix_spawn returns.
  for (char** e = environ; e && *e; ++e)
    if (passed_on(*e)) envp.push_back(*e);
  envp.push_back(nullptr);

  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, "/proc/self/exe", &spawn.actions, &spawn.attr, argv.data(), envp.data());
  // The parent drops its copy of the child's end. Otherwise recv would never see end of file,
  // because the parent itself would keep that end open.
  close_fd(theirs);
  if (rc != 0) {
    std::fprintf(stderr, "tolvane-server: processus de rendu impossible à lancer (%s)\n", std::strerror(rc));
    close_fd(ours);
    return result;
  }
  ::fcntl(ours, F_SETFL, ::fcntl(ours, F_GETFL) | O_NONBLOCK);

  std::size_t sent = 0;
  bool input_done = input.empty();
  // With no input, the write side is closed at once so the child's read of standard input ends
  // immediately.
  if (input_done) ::shutdown(ours, SHUT_WR);
  bool ended = false, timed_out = false, too_much = false;
  char buffer[64 * 1024];
  while (!ended) {
    // The remaining time is measured again on each pass and passed to poll, so no wait runs past
    // the deadline. For example, 5000 ms minus 4990 ms spent leaves a 10 ms poll.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
    if (left <= 0) {
      timed_out = true;
      break;
    }
    pollfd p{ours, static_cast<short>(POLLIN | (input_done ? 0 : POLLOUT)), 0};
    const int n = ::poll(&p, 1, static_cast<int>(left));
    if (n < 0 && errno != EINTR) break;
    // When poll times out or is interrupted, the loop goes round again, and the deadline check
    // then decides.
    if (n <= 0) continue;
    if (!input_done && (p.revents & (POLLOUT | POLLERR | POLLHUP))) {
      const ssize_t w = ::send(ours, input.data() + sent, input.size() - sent, MSG_NOSIGNAL);
      if (w > 0) sent += static_cast<std::size_t>(w);
      // A hard send error means the child no longer reads. The input is treated as fully sent so
      // the write side is shut and only reading goes on.
      if (w < 0 && errno != EAGAIN && errno != EINTR) sent = input.size();  // the child stopped reading
      if (sent == input.size()) {
        input_done = true;
        ::shutdown(ours, SHUT_WR);
      }
    }
    if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
      const ssize_t r = ::recv(ours, buffer, sizeof buffer, 0);
      if (r == 0) {
        ended = true;
      } else if (r > 0) {
        // The cap is checked before appending, so output never grows past max_output. For example,
        // with an 8 MiB cap, a chunk that would reach 8 MiB plus one byte kills the child.
        if (result.output.size() + static_cast<std::size_t>(r) > limits.max_output) {
          too_much = true;
          break;
        }
        result.output.append(buffer, static_cast<std::size_t>(r));
      } else if (errno != EAGAIN && errno != EINTR) {
        ended = true;
      }
    }
  }
  // Closing the socket here also makes any later write by the child fail, which hurries its exit.
  close_fd(ours);

  int status = 0;
  if (timed_out || too_much) {
    status = reap(pid, true);
  } else {
    // Its output is closed: it is leaving; wait for that within the deadline.
    for (;;) {
      // WNOHANG with a 2 ms sleep lets the wait stop at the deadline, which a blocking waitpid
      // could not do.
      const pid_t done = ::waitpid(pid, &status, WNOHANG);
      if (done == pid) break;
      if (done < 0 && errno != EINTR) break;
      if (clock::now() >= deadline) {
        timed_out = true;
        status = reap(pid, true);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  if (timed_out) {
    result.outcome = ChildResult::Outcome::timed_out;
  } else if (too_much) {
    result.outcome = ChildResult::Outcome::too_much_output;
  } else if (WIFSIGNALED(status)) {
    result.outcome = ChildResult::Outcome::signalled;
    result.code = WTERMSIG(status);
  } else {
    result.outcome = ChildResult::Outcome::exited;
    result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // Partial output from a killed, timed-out or signalled child is discarded, so callers only get
  // the answer of a child that exited.
  if (result.outcome != ChildResult::Outcome::exited) result.output.clear();
  return result;
}

void limit_self(int cpu_seconds, std::uint64_t memory_bytes) {
  // SIGXCPU at the soft limit, SIGKILL a second later.
  rlimit cpu{static_cast<rlim_t>(cpu_seconds), static_cast<rlim_t>(cpu_seconds) + 1};
  ::setrlimit(RLIMIT_CPU, &cpu);
  // A memory_bytes of 0 means no address-space limit.
  if (!kAddressSanitizer && memory_bytes > 0) {
    rlimit as{static_cast<rlim_t>(memory_bytes), static_cast<rlim_t>(memory_bytes)};
    ::setrlimit(RLIMIT_AS, &as);
  }
  // The same all-zero limit serves twice, for no core dump and no file growth.
  rlimit zero{0, 0};
  ::setrlimit(RLIMIT_CORE, &zero);
  // Font caches may try to write: such writes fail instead of ending us.
  ::signal(SIGXFSZ, SIG_IGN);
  ::setrlimit(RLIMIT_FSIZE, &zero);
}

bool read_stdin(std::string& out, std::size_t max_bytes) {
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t r = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (r == 0) return true;
    if (r < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // The size is checked before appending, so false means the input went past max_bytes. What was
    // read so far stays in out.
    if (out.size() + static_cast<std::size_t>(r) > max_bytes) return false;
    out.append(buffer, static_cast<std::size_t>(r));
  }
}

bool write_stdout(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t w = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A short write only drops the bytes written, and the loop resumes with the rest.
    bytes.remove_prefix(static_cast<std::size_t>(w));
  }
  return true;
}

}  // namespace tolvane::server::common
