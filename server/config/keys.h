// The signing secret and the publishable key: from the settings when given,
// else generated at first start and kept in the data folder, owner-only.
#pragma once

#include <string>

#include "config/settings.h"

namespace tolvane::server::config {

struct Keys {
  std::string jwt_secret;
  std::string anon_key;
};

// Creates the data folder (mode 0700) when missing. Throws std::runtime_error.
Keys load_or_create_keys(const Settings& settings);

}  // namespace tolvane::server::config
