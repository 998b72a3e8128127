/*
 * Installs the portable form, laid out as root/versions/<version> with a symbolic link
 * root/current pointing to versions/<version>. portable_root_of finds that root from the running
 * executable, and current_portable_version reads which version the link names. install_portable
 * unpacks the archive into a staging folder inside versions and checks its VERSION file against
 * the offer and the running version. It then moves the folder to its version's name and replaces
 * the current link atomically. Last, it removes older versions except the running one.
 */
#include "portable_install.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <system_error>

#include "tar_unpack.h"
#include "update_error.h"
#include "version.h"

namespace tolvane::update {
namespace fs = std::filesystem;
namespace {

constexpr const char* kVersions = "versions";
constexpr const char* kCurrent = "current";

void sync_folder(const fs::path& folder) {
  // Syncing the folder makes the names it holds, such as the new version folder or link, last on
  // disk; failures here are ignored.
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

// The VERSION file of an unpacked archive: a regular file of dotted numbers.
std::string unpacked_version(const fs::path& folder) {
  fs::path file = folder / "VERSION";
  std::error_code error;
  // symlink_status does not follow links, so a VERSION that is a symbolic link is refused as well
  // as one that is missing.
  if (!fs::is_regular_file(fs::symlink_status(file, error))) {
    throw UpdateError("archive de mise à jour sans fichier VERSION");
  }
  std::ifstream in(file);
  std::string version;
  // Only the first line counts, with trailing carriage returns and spaces removed.
  std::getline(in, version);
  while (!version.empty() && (version.back() == '\r' || version.back() == ' ')) version.pop_back();
  if (!is_plain_version(version)) throw UpdateError("archive de mise à jour : VERSION invalide");
  return version;
}

// Removes the staging folder unless it was moved into place.
struct Staging {
  fs::path path;
  ~Staging() {
    std::error_code ignored;
    if (!path.empty()) fs::remove_all(path, ignored);
  }
};

// Older versions and leftovers of interrupted installs; the running version
// stays, since the process still reads from its folder.
void remove_stale_versions(const fs::path& versions, const std::string& current, const std::string& running) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(versions, error)) {
    std::string name = entry.path().filename().string();
    if (name == current || name == running) continue;
    // Folders with other names are left alone, and removal errors are ignored.
    if (is_plain_version(name) || name.rfind(".staging-", 0) == 0) fs::remove_all(entry.path(), error);
  }
}

}  // namespace

std::optional<fs::path> portable_root_of(const fs::path& executable) {
  // For /opt/t/versions/0.1.17/bin/tolvane, the walk tries bin, then 0.1.17, whose parent is named
  // versions, and answers /opt/t if /opt/t/current is a symbolic link. The walk stops before the
  // filesystem root.
  for (fs::path dir = executable.parent_path(); dir.has_parent_path() && dir != dir.root_path();
       dir = dir.parent_path()) {
    fs::path versions = dir.parent_path();
    if (versions.filename() != kVersions || !is_plain_version(dir.filename().string())) continue;
    std::error_code error;
    fs::path root = versions.parent_path();
    if (fs::is_symlink(fs::symlink_status(root / kCurrent, error))) return root;
  }
  return std::nullopt;
}

std::string current_portable_version(const fs::path& root) {
  std::error_code error;
  fs::path target = fs::read_symlink(root / kCurrent, error);
  // An absent root/current, or one that is not a link, gives an empty string.
  if (error) return "";
  return target.filename().string();
}

void install_portable(const fs::path& archive, const fs::path& root, const std::string& expected_version,
                      const std::string& running_version) {
  if (!is_plain_version(expected_version)) throw UpdateError("version de mise à jour invalide");
  std::error_code error;
  fs::path versions = root / kVersions;
  fs::create_directories(versions, error);
  if (error) throw UpdateError("dossier " + versions.string() + " impossible à créer");

  // Staging inside versions puts the unpacked folder on the same filesystem as its final place, so
  // the rename below moves it without copying.
  std::string pattern = (versions / ".staging-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw UpdateError("dossier de dépaquetage impossible à créer");
  // From here on, every throw and the early return below remove the staging folder through
  // Staging's destructor.
  Staging staging{pattern};

  unpack_tar(archive, staging.path);
  std::string version = unpacked_version(staging.path);
  if (version != expected_version) {
    throw UpdateError("le paquet contient la version " + version + " au lieu de " + expected_version);
  }
  if (compare_versions(version, running_version) <= 0) {
    throw UpdateError("retour à la version " + version + " refusé (version actuelle " + running_version + ")");
  }

  fs::path target = versions / version;
  fs::path link_target = fs::path(kVersions) / version;
  // Returning here leaves the staging folder to be removed, and the installed version untouched.
  if (current_portable_version(root) == version) return;  // already switched by an earlier install
  // The version is newer than the running one, so this never removes the folder the process runs
  // from.
  fs::remove_all(target, error);  // a leftover of an install that never switched
  // mkdtemp made it owner-only; the version folder is read like any installed program.
  fs::permissions(staging.path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec, error);
  fs::rename(staging.path, target, error);
  if (error) throw UpdateError("version " + version + " impossible à mettre en place : " + error.message());
  // The folder now lives under its version's name, so clearing the path keeps the destructor from
  // removing it.
  staging.path.clear();
  sync_folder(versions);

  // The process id makes the temporary link's name different for each process, and any old link
  // left at that name is removed first.
  fs::path fresh = root / (".current-" + std::to_string(::getpid()));
  fs::remove(fresh, error);
  // The link target is relative, versions/<version>, and is resolved from the root folder where
  // the link lives.
  fs::create_symlink(link_target, fresh, error);
  if (error) throw UpdateError("lien de la nouvelle version impossible à créer : " + error.message());
  fs::rename(fresh, root / kCurrent, error);  // atomic: the old link or the new one, never none
  if (error) {
    fs::remove(fresh, error);
    throw UpdateError("bascule vers la version " + version + " impossible");
  }
  sync_folder(root);
  // This runs only after the switch, so a failed install never removes the version that current
  // still names.
  remove_stale_versions(versions, version, running_version);
}

}  // namespace tolvane::update
