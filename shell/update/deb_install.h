// The Debian form of the application: a verified .deb is handed to the
// system's installer (by default pkexec apt-get install, so that polkit asks
// for the administrator's consent and apt resolves the dependencies).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tolvane::update {

// Checks, through dpkg-deb, that the package is ours and carries
// `expected_version`, newer than `running_version`, then runs `installer`
// with the package's path added. Throws UpdateError.
void install_deb(const std::filesystem::path& deb, const std::vector<std::string>& installer,
                 const std::string& expected_version, const std::string& running_version);

}  // namespace tolvane::update
