// The backend inside the window's own process, on a free loopback port with
// its data in the per-user folder.
#pragma once

#include <future>
#include <memory>
#include <string>
#include <thread>

namespace tolvane::server {
class Backend;
}

namespace tolvane::shell::backend {

struct Address {
  std::string url;       // http://127.0.0.1:PORT
  std::string anon_key;  // the publishable key the interface sends
};

class EmbeddedBackend {
 public:
  // Starts opening the database and binding at once, on a thread of its own.
  EmbeddedBackend(std::string data_dir, std::string page_origin);
  // Stops it: answers in flight are sent and their writes done.
  ~EmbeddedBackend();
  EmbeddedBackend(const EmbeddedBackend&) = delete;
  EmbeddedBackend& operator=(const EmbeddedBackend&) = delete;

  // Waits until it listens; throws what stopped it from starting.
  Address address();
  void stop();

 private:
  std::promise<Address> started_;
  std::shared_future<Address> address_;
  std::unique_ptr<server::Backend> backend_;
  std::mutex mutex_;
  bool stopping_ = false;
  std::thread thread_;
};

// A port no one listens on at this moment.
unsigned short free_loopback_port();

}  // namespace tolvane::shell::backend
