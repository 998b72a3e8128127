/*
 * Picks between a remote backend, when TOLVANE_BACKEND_URL is set and non-empty, and an embedded
 * one started in this process; address() then either waits on the embedded one or returns the
 * remote pair, and stop() ends only the embedded one.
 */
#include "app/backend_choice.h"

#include <cstdlib>
#include <stdexcept>

#include "serving/policy.h"

namespace tolvane::shell {

BackendChoice::BackendChoice(const std::string& data_dir, const std::string& page_origin) {
  const char* url = std::getenv("TOLVANE_BACKEND_URL");
  if (url && *url) {
    std::string address(url);
    while (!address.empty() && address.back() == '/') address.pop_back();
    if (serving::origin_of(address).empty())
      throw std::runtime_error("TOLVANE_BACKEND_URL : adresse http(s) attendue, recu \"" + address + "\"");
    const char* key = std::getenv("TOLVANE_BACKEND_ANON_KEY");
    if (!key || !*key) throw std::runtime_error("TOLVANE_BACKEND_ANON_KEY manque pour TOLVANE_BACKEND_URL");
    remote_ = {address, key};
    return;
  }
  embedded_ = std::make_unique<backend::EmbeddedBackend>(data_dir, page_origin);
}

backend::Address BackendChoice::address() { return embedded_ ? embedded_->address() : remote_; }

void BackendChoice::stop() {
  if (embedded_) embedded_.reset();
}

}  // namespace tolvane::shell
