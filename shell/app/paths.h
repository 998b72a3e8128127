// The per-user folders, named after the application identifier.
#pragma once

#include <string>

namespace tolvane::shell {

// $XDG_DATA_HOME/fr.quenzor.brelane (~/.local/share/... by default): the
// local database, the embedded backend's data, the web view's storage.
std::string user_data_folder();
// $XDG_CACHE_HOME/fr.quenzor.brelane: the web view's caches.
std::string user_cache_folder();

}  // namespace tolvane::shell
