// The HTTP/1.1 server: keep-alive connections on a few I/O threads, each
// request handed to a pool of worker threads (handlers may block on the
// database or on password hashing) and answered on its connection.
//
// Nothing a stranger sends costs more than a header: a request's header is
// read (within a deadline) and judged by `admit` before its body is read,
// connections are bounded per client address and in total, and requests
// wait for a worker in per-account queues served in turn.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "http/message.h"

namespace tolvane::server::http {

// What the server does with a request whose header was read.
struct Admission {
  // Answered at once, without a worker (a refusal, or the health check);
  // the body is never read.
  std::optional<Response> answer;
  std::size_t body_limit = 64 * 1024;
  std::optional<Response> too_large;  // when the body passes body_limit
  // Bytes of a body past the limit read and dropped before the answer, for
  // clients that cannot take an answer while they send (fetch); 0: the
  // answer goes at once and the connection closes.
  std::size_t discard_limit = 0;
  std::string account;                // whose queue the request waits in
};

// `head` has no body yet; `content_length` is what the header announced.
using Admit = std::function<Admission(const Request& head, std::optional<std::uint64_t> content_length)>;

struct ServerOptions {
  std::string host = "127.0.0.1";
  unsigned short port = 8080;
  int io_threads = 1;
  int worker_threads = 4;
  std::size_t max_body_bytes = 25 * 1024 * 1024;
  std::size_t max_header_bytes = 16 * 1024;
  int idle_timeout_seconds = 120;
  // From the first byte of a request to the end of its header.
  int header_timeout_seconds = 10;
  // A body (or an answer) moving slower than this is cut; bytes per second.
  std::size_t min_transfer_rate = 16 * 1024;
  std::size_t max_connections_per_address = 128;
  // 0: from the open-file limit.
  std::size_t max_connections = 0;
  // Peers not limited per address (reverse proxies: every client arrives
  // from them).
  std::vector<std::string> unlimited_peers;
  // Requests one account may have waiting for a worker.
  std::size_t max_waiting_per_account = 256;
  bool log_requests = true;
  // SIGINT and SIGTERM stop the server; off when a host program owns them.
  bool handle_signals = true;
};

class Server {
 public:
  // Without `admit`, every request is read whole up to max_body_bytes and
  // waits in one queue.
  Server(ServerOptions options, Handler handler, Admit admit = {});
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds the listening socket; throws std::runtime_error with the reason.
  void bind();
  // The port actually bound (useful with port 0).
  unsigned short port() const;
  // Serves until stop() (or SIGINT/SIGTERM, see handle_signals); returns
  // once every thread ended.
  void run();
  void stop();

  struct Impl;  // connection sessions reach it too

 private:
  std::unique_ptr<Impl> impl_;
};

// The key a peer's connections are counted under: the address, or for IPv6
// its /64 network (one host is commonly given a whole /64).
std::string address_key(const std::string& address);

}  // namespace tolvane::server::http
