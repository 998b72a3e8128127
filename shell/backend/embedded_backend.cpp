/*
 * Runs the server backend on a thread of its own, bound to a loopback port. The constructor's
 * thread builds the backend, publishes its address or its start-up failure through a promise, then
 * serves until stop(). A mutex and the stopping flag let stop() arrive before, during or after
 * start-up, and the destructor waits for the thread before the backend is destroyed.
 */
#include "backend/embedded_backend.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include "app/backend.h"

namespace tolvane::shell::backend {

// Binding to port 0 makes the kernel pick a free port, and getsockname reads it back; the socket
// is closed at once, so the port is only known to be free at that moment.
unsigned short free_loopback_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) throw std::runtime_error("socket impossible");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::close(fd);
    throw std::runtime_error("aucun port libre sur 127.0.0.1");
  }
  ::close(fd);
  return ntohs(addr.sin_port);
}

namespace {

server::config::Settings embedded_settings(const std::string& data_dir, const std::string& page_origin,
                                           unsigned short port) {
  server::config::Settings s;
  s.data_dir = data_dir;
  s.listen_host = "127.0.0.1";
  s.listen_port = port;
  s.listen = "127.0.0.1:" + std::to_string(port);
  // One user on this machine: no mailbox to prove, and the window's pages
  // come from their own scheme.
  s.confirm_email = false;
  s.allowed_origins = {page_origin};
  s.worker_threads = 2;
  return s;
}

}  // namespace

EmbeddedBackend::EmbeddedBackend(std::string data_dir, std::string page_origin)
    : address_(started_.get_future().share()) {
  thread_ = std::thread([this, data_dir = std::move(data_dir), page_origin = std::move(page_origin)] {
    server::Backend* running = nullptr;
    try {
      server::BackendOptions options;
      options.handle_signals = false;
      options.log_requests = false;
      std::unique_ptr<server::Backend> backend;
      // Another program may take the probed port first: try a few.
      for (int attempt = 0;; ++attempt) {
        try {
          backend = std::make_unique<server::Backend>(embedded_settings(data_dir, page_origin, free_loopback_port()),
                                                      options);
          break;
        } catch (const std::runtime_error& e) {
          // Up to five attempts in all, retrying only a failed listen; any other error, or the
          // fifth failure, reaches address().
          if (attempt >= 4 || std::string(e.what()).find("impossible d'ecouter") == std::string::npos) throw;
        }
      }
      {
        std::lock_guard lock(mutex_);
        backend_ = std::move(backend);
        running = backend_.get();
        // A stop() that came before backend_ was set only raised stopping_, so it is applied here.
        if (stopping_) running->stop();
      }
      started_.set_value({"http://127.0.0.1:" + std::to_string(running->port()), running->anon_key()});
    } catch (...) {
      started_.set_exception(std::current_exception());
      return;
    }
    running->run();
  });
}

EmbeddedBackend::~EmbeddedBackend() {
  stop();
  if (thread_.joinable()) thread_.join();
  // The store closes here, after the last answer.
  backend_.reset();
}

Address EmbeddedBackend::address() { return address_.get(); }

void EmbeddedBackend::stop() {
  std::lock_guard lock(mutex_);
  stopping_ = true;
  if (backend_) backend_->stop();
}

}  // namespace tolvane::shell::backend
