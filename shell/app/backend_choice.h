// Which backend the interface talks to: the one embedded in this process,
// or a remote one named by TOLVANE_BACKEND_URL (with its publishable key in
// TOLVANE_BACKEND_ANON_KEY).
#pragma once

#include <memory>
#include <string>

#include "backend/embedded_backend.h"

namespace tolvane::shell {

class BackendChoice {
 public:
  // Reads the settings and, without a remote one, starts the embedded
  // backend (data in `data_dir`). Throws for a malformed setting.
  BackendChoice(const std::string& data_dir, const std::string& page_origin);
  // Waits for the embedded backend to listen; throws if it could not start.
  backend::Address address();
  bool embedded() const { return embedded_ != nullptr; }
  // Stops the embedded backend after its last answer.
  void stop();

 private:
  std::unique_ptr<backend::EmbeddedBackend> embedded_;
  backend::Address remote_;
};

}  // namespace tolvane::shell
