#include "bridge/acl.h"

#include <algorithm>
#include <iterator>

namespace tolvane::shell::bridge {

namespace {

constexpr std::string_view kGranted[] = {
    // dialogs; the page's alert and confirm also land on these
    "dialog.message", "dialog.ask", "dialog.confirm", "dialog.open", "dialog.save",
    // files: only paths the save dialog returned in this run
    "fs.write_file",
    // link opener
    "opener.open",
    // updates
    "updater.check", "updater.download", "updater.install", "updater.download_and_install",
    // window queries, plus the resize and centring the start-up size check asks for
    "window.title", "window.theme", "window.inner_size", "window.outer_size", "window.inner_position",
    "window.outer_position", "window.scale_factor", "window.is_visible", "window.is_focused",
    "window.is_decorated", "window.is_resizable", "window.is_maximized", "window.is_fullscreen",
    "window.toggle_maximize", "window.set_size", "window.center",
    // application identity
    "app.version", "app.name", "app.identifier",
};

// Operations the shell has but never grants the page: the local database
// store, reading or removing files, running programs, closing the window.
constexpr std::string_view kRefused[] = {
    "store.load", "store.execute", "store.select", "store.close",
    "fs.read_file", "fs.read_dir", "fs.remove", "fs.rename", "fs.copy_file", "fs.mkdir",
    "shell.execute", "window.close", "window.set_title", "window.set_fullscreen",
};

bool listed(std::string_view command, const std::string_view* begin, const std::string_view* end) {
  return std::find(begin, end, command) != end;
}

}  // namespace

Access access_of(std::string_view command) {
  if (listed(command, std::begin(kGranted), std::end(kGranted))) return Access::granted;
  if (listed(command, std::begin(kRefused), std::end(kRefused))) return Access::refused;
  return Access::unknown;
}

std::optional<std::string> refusal(std::string_view command) {
  switch (access_of(command)) {
    case Access::granted: return std::nullopt;
    case Access::refused: return "Command " + std::string(command) + " not allowed by ACL";
    case Access::unknown: break;
  }
  return "Command " + std::string(command) + " not found";
}

}  // namespace tolvane::shell::bridge
