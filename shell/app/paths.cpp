/*
 * Each folder is GLib's per-user XDG base folder with the application identifier appended.
 */
#include "app/paths.h"

#include <glib.h>

#include "app/identity.h"

namespace tolvane::shell {

std::string user_data_folder() { return std::string(g_get_user_data_dir()) + "/" + kAppId; }
std::string user_cache_folder() { return std::string(g_get_user_cache_dir()) + "/" + kAppId; }

}  // namespace tolvane::shell
