// The one error the updater raises; its message is shown or logged as is.
#pragma once

#include <stdexcept>
#include <string>

namespace tolvane::update {

class UpdateError : public std::runtime_error {
 public:
  explicit UpdateError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace tolvane::update
