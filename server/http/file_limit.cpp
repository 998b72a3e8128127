/*
 * Reads the process's open-file limits, lifts the soft limit to the hard one when it is lower, and
 * turns the resulting descriptor count into a connection cap that leaves room for other files.
 */
#include "http/file_limit.h"

#include <sys/resource.h>

#include <algorithm>

namespace tolvane::server::http {

namespace {
constexpr std::size_t kUnlimited = std::size_t{1} << 20;

std::size_t bounded(rlim_t v) { return v == RLIM_INFINITY ? kUnlimited : std::min<std::size_t>(v, kUnlimited); }
}  // namespace

FileLimit raise_file_limit() {
  FileLimit out;
  rlimit r{};
  if (getrlimit(RLIMIT_NOFILE, &r) != 0) return out;
  out.before = out.now = bounded(r.rlim_cur);
  out.hard = bounded(r.rlim_max);
  // Raised only when the soft limit is finite and below a higher or unlimited hard limit; an
  // unlimited hard limit asks for 1 << 20.
  if (r.rlim_cur != RLIM_INFINITY && (r.rlim_max == RLIM_INFINITY || r.rlim_cur < r.rlim_max)) {
    rlimit wanted = r;
    wanted.rlim_cur = r.rlim_max == RLIM_INFINITY ? kUnlimited : r.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &wanted) == 0) out.now = bounded(wanted.rlim_cur);
  }
  return out;
}

std::size_t connections_for(std::size_t files) {
  // A quarter, and at least 64, stays for the database, stored files,
  // outgoing mail and logs.
  std::size_t reserve = std::max<std::size_t>(64, files / 4);
  // With 1024 files: reserve 256, so 768 connections; with 100: reserve 64, so 36; at 80 or fewer,
  // the floor of 16 applies.
  return files > reserve + 16 ? files - reserve : 16;
}

}  // namespace tolvane::server::http
