// What every service is built from: settings, keys and the store.
#pragma once

#include "config/keys.h"
#include "config/settings.h"
#include "store/store.h"

namespace tolvane::server {

struct Context {
  const config::Settings& settings;
  const config::Keys& keys;
  store::Store& store;
};

}  // namespace tolvane::server
