// The native services the page calls, each group registering its commands.
#pragma once

#include <gtk/gtk.h>

#include <string>

#include "bridge/commands.h"
#include "services/saved_paths.h"

namespace tolvane::shell::services {

struct ServiceContext {
  GtkWindow* window;
  SavedPaths& saved;
  // Set in tests only: the save dialog answers this path (empty: cancels)
  // instead of asking.
  const char* save_answer = nullptr;
};

void register_opener(Commands& commands, ServiceContext& ctx);
void register_dialogs(Commands& commands, ServiceContext& ctx);
void register_files(Commands& commands, ServiceContext& ctx);
void register_window(Commands& commands, ServiceContext& ctx);
void register_app(Commands& commands);

}  // namespace tolvane::shell::services
