// The page's alert and confirm as native dialogs: alert returns at once,
// confirm waits for the user's answer.
#pragma once

#include <webkit2/webkit2.h>

namespace tolvane::shell {

void use_native_script_dialogs(WebKitWebView* view, GtkWindow* parent);

}  // namespace tolvane::shell
