// The whole backend as one object: settings in, a listening server out.
// tolvane-server runs one; the desktop window runs one in its own process.
#pragma once

#include <memory>
#include <string>

#include "config/settings.h"

namespace tolvane::server {

struct BackendOptions {
  // SIGINT and SIGTERM stop the server (a host program handles its own).
  bool handle_signals = true;
  bool log_requests = true;
};

class Backend {
 public:
  // Opens and migrates the database, builds the services and binds the
  // listening socket. Throws with the reason.
  explicit Backend(config::Settings settings, BackendOptions options = {});
  ~Backend();
  Backend(const Backend&) = delete;
  Backend& operator=(const Backend&) = delete;

  unsigned short port() const;
  const std::string& anon_key() const;
  const config::Settings& settings() const;
  std::string engine_name() const;
  int schema_version() const;
  bool serves_ui() const;

  // Serves until stop(); answers in flight are sent and their writes done
  // before it returns.
  void run();
  // From any thread, once or more.
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tolvane::server
