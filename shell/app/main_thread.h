// Work for the GTK main thread, from any thread.
#pragma once

#include <functional>

namespace tolvane::shell {

// Runs `work` on the main loop; at once when called from it.
void run_on_main(std::function<void()> work);

}  // namespace tolvane::shell
