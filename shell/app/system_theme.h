// Light or dark as the desktop says.
#pragma once

namespace tolvane::shell {

// GTK 3 does not read the desktop's colour-scheme preference itself; the web
// view's prefers-color-scheme follows GTK.
void follow_system_theme();

}  // namespace tolvane::shell
