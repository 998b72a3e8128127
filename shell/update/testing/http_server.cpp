/*
 * Serves fixed answers on a loopback port chosen by the system, from a thread started in the
 * constructor. The thread polls the listener every 50 ms, so it sees the destructor's stop flag
 * quickly, and it answers one client at a time. Routes are shared with the test thread under
 * mutex_.
 */
#include "testing/http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace tolvane::update::testing {
namespace {

void send_all(int fd, const char* data, std::size_t length) {
  while (length > 0) {
    // MSG_NOSIGNAL keeps a client that hung up from raising SIGPIPE; any failure just ends the
    // answer.
    ssize_t n = ::send(fd, data, length, MSG_NOSIGNAL);
    if (n <= 0) return;
    data += n;
    length -= static_cast<std::size_t>(n);
  }
}

}  // namespace

HttpServer::HttpServer() {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The zeroed address has port 0, so bind takes a free port and getsockname reads it back.
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 16) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("test server cannot listen");
  }
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { serve(); });
}

HttpServer::~HttpServer() {
  stopping_ = true;
  // The thread is joined before the listener closes, because serve still polls it.
  thread_.join();
  ::close(listener_);
}

void HttpServer::set(const std::string& path, Route route) {
  std::lock_guard<std::mutex> lock(mutex_);
  routes_[path] = std::move(route);
}

std::string HttpServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void HttpServer::serve() {
  while (!stopping_) {
    pollfd fd{listener_, POLLIN, 0};
    if (::poll(&fd, 1, 50) <= 0) continue;
    int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    answer(client);
    ::close(client);
  }
}

void HttpServer::answer(int client) {
  std::string request;
  char buffer[4096];
  // Only the request head is read, up to a blank line or 64 KiB; any body is ignored.
  while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
    ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
    if (n <= 0) return;
    request.append(buffer, static_cast<std::size_t>(n));
  }
  ++requests_;
  std::size_t start = request.find(' ') + 1;
  // "GET /pkg?x=1 HTTP/1.1" gives "/pkg", because the query is dropped on the next line.
  std::string path = request.substr(start, request.find(' ', start) - start);
  path = path.substr(0, path.find('?'));

  Route route{"introuvable", Route::Mode::Whole, 404};
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = routes_.find(path);
    // The route is copied under the lock, so set may change routes while this answer is written.
    if (found != routes_.end()) route = found->second;
  }
  std::string head = "HTTP/1.1 " + std::to_string(route.status) + " X\r\nConnection: close\r\n";
  if (route.mode != Route::Mode::NoLength) head += "Content-Length: " + std::to_string(route.body.size()) + "\r\n";
  head += "\r\n";
  send_all(client, head.data(), head.size());
  std::size_t length = route.mode == Route::Mode::Truncated ? route.body.size() / 2 : route.body.size();
  send_all(client, route.body.data(), length);
}

}  // namespace tolvane::update::testing
