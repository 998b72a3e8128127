// The updater as this build and this installation configure it.
#pragma once

#include "updater.h"

namespace tolvane::update {

// Manifest address, public key, version and .deb installer from the build
// settings; the portable form when the running executable sits in a portable
// folder, the Debian form otherwise.
UpdaterConfig configured_updater();

}  // namespace tolvane::update
