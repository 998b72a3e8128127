// The portable form of the application: a folder holding
//   current -> versions/<version>   (a relative link, the one started)
//   versions/<version>/...          (each unpacked archive, with its VERSION file)
// An update is unpacked beside the running version and becomes current by
// renaming a new link over the old one, so a start sees either the old or
// the new version, never a mix.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tolvane::update {

// The portable folder an executable lives in, if it lives in one.
std::optional<std::filesystem::path> portable_root_of(const std::filesystem::path& executable);

// The version the folder's current link points at, empty when there is none.
std::string current_portable_version(const std::filesystem::path& root);

// Unpacks a verified archive under `root` and switches `current` to it. The
// archive's VERSION must be `expected_version` and newer than
// `running_version`; otherwise nothing changes. Once switched, versions other
// than the new and the running one are removed. Throws UpdateError.
void install_portable(const std::filesystem::path& archive, const std::filesystem::path& root,
                      const std::string& expected_version, const std::string& running_version);

}  // namespace tolvane::update
