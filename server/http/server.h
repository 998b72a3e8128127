// The HTTP/1.1 server: keep-alive connections on a few I/O threads, each
// request handed to a pool of worker threads (handlers may block on the
// database or on password hashing) and answered on its connection.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "http/message.h"

namespace tolvane::server::http {

struct ServerOptions {
  std::string host = "127.0.0.1";
  unsigned short port = 8080;
  int io_threads = 1;
  int worker_threads = 4;
  std::size_t max_body_bytes = 25 * 1024 * 1024;
  std::size_t max_header_bytes = 16 * 1024;
  int idle_timeout_seconds = 120;
  bool log_requests = true;
  // SIGINT and SIGTERM stop the server; off when a host program owns them.
  bool handle_signals = true;
};

class Server {
 public:
  Server(ServerOptions options, Handler handler);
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

}  // namespace tolvane::server::http
