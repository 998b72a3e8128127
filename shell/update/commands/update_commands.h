// updater.*: the page's update commands, answered by the update service.
#pragma once

#include "bridge/commands.h"
#include "bridge/events.h"

namespace tolvane::update {

// updater.check answers the offer; updater.download_and_install installs it,
// sending "tolvane-update-progress" events to the page as it downloads.
void register_update_commands(shell::Commands& commands, const shell::Events& events);

}  // namespace tolvane::update
