// A small HTTP/1.1 server on 127.0.0.1 for the tests: fixed answers by path,
// one connection at a time, each closed after its answer.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace tolvane::update::testing {

struct Route {
  enum class Mode {
    Whole,      // Content-Length and the whole body
    Truncated,  // announces the whole length, sends half, then closes
    NoLength,   // no Content-Length: the body ends when the connection closes
  };
  std::string body;
  Mode mode = Mode::Whole;
  int status = 200;
};

class HttpServer {
 public:
  HttpServer();
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  void set(const std::string& path, Route route);
  std::string url(const std::string& path) const;
  int requests() const { return requests_; }

 private:
  void serve();
  void answer(int client);

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> requests_{0};
  std::mutex mutex_;
  std::map<std::string, Route> routes_;
  std::thread thread_;
};

}  // namespace tolvane::update::testing
