// The updater the shell offers the interface: check the manifest against the
// running version, then download a package, verify its minisign signature
// and install it. Nothing is unpacked or handed to an installer before the
// signature holds.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "progress.h"

namespace tolvane::update {

enum class InstallForm { Deb, Portable };

struct UpdaterConfig {
  std::string manifest_url;
  std::string public_key;  // minisign key file text, its Base64, or the key line
  std::string current_version;
  InstallForm form = InstallForm::Deb;
  std::filesystem::path portable_root;     // the portable folder, for InstallForm::Portable
  std::vector<std::string> deb_installer;  // the .deb's path is added last
  std::filesystem::path download_folder;   // private folders are made in it; the system's temp folder when empty
  std::uint64_t manifest_limit = 1u << 20;
  std::uint64_t package_limit = 1ull << 30;
};

struct UpdateOffer {
  std::string version;
  std::string notes;
  std::string pub_date;
  std::string url;
  std::string signature;
};

// The manifest's platform entry for this machine, e.g. "linux-x86_64-deb".
std::string platform_key(InstallForm form);

class Updater {
 public:
  explicit Updater(UpdaterConfig config);

  // An offer when the manifest names a newer version; throws UpdateError when
  // the manifest cannot be read or has no package for this platform.
  std::optional<UpdateOffer> check() const;

  // Downloads, verifies and installs; throws UpdateError, after which nothing
  // is installed and the download is gone.
  void download_and_install(const UpdateOffer& offer, const ProgressListener& listener) const;

  const UpdaterConfig& config() const { return config_; }

 private:
  UpdaterConfig config_;
};

}  // namespace tolvane::update
