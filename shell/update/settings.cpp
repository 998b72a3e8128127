/*
 * Builds the updater configuration from build-time values, and picks the portable form when the
 * running executable, resolved through /proc/self/exe, lies in a portable folder.
 */
#include "settings.h"

#include <system_error>

#include "portable_install.h"
#include "settings_values.h"

namespace tolvane::update {

UpdaterConfig configured_updater() {
  UpdaterConfig config;
  config.manifest_url = TOLVANE_UPDATE_MANIFEST_URL;
  config.public_key = TOLVANE_UPDATE_PUBLIC_KEY_TEXT;
  config.current_version = TOLVANE_UPDATE_VERSION;
  config.deb_installer = {TOLVANE_UPDATE_DEB_INSTALLER};
  std::error_code error;
  std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  // If the link cannot be read, the form stays at its default.
  if (auto root = error ? std::nullopt : portable_root_of(executable)) {
    config.form = InstallForm::Portable;
    config.portable_root = *root;
  }
  return config;
}

}  // namespace tolvane::update
