/*
 * Implements Updater. check fetches and parses the manifest and returns an offer only for a newer
 * version that has a package for this platform. download_and_install validates the offer,
 * downloads into a PrivateFolder, verifies the minisign signature and hands the package to the deb
 * or portable installer. Both methods start by requiring a configured public key. The private
 * folder's destructor removes the download on success and on every exception.
 */
#include "updater.h"

#include <stdlib.h>

#include <system_error>

#include "deb_install.h"
#include "http_fetch.h"
#include "manifest.h"
#include "minisign_key.h"
#include "minisign_signature.h"
#include "portable_install.h"
#include "update_error.h"
#include "version.h"

namespace tolvane::update {
namespace fs = std::filesystem;
namespace {

#if defined(__x86_64__)
constexpr const char* kArch = "x86_64";
#elif defined(__aarch64__)
constexpr const char* kArch = "aarch64";
#else
constexpr const char* kArch = "unknown";
#endif

// A folder only this user can read, removed with everything in it.
struct PrivateFolder {
  fs::path path;
  explicit PrivateFolder(const fs::path& parent) {
    std::string pattern = (parent / "tolvane-update-XXXXXX").string();
    // mkdtemp replaces the XXXXXX, creates the folder with mode 0700 and returns null if it
    // cannot.
    if (::mkdtemp(pattern.data()) == nullptr) throw UpdateError("dossier de téléchargement impossible à créer");
    path = pattern;
  }
  ~PrivateFolder() {
    std::error_code ignored;
    // Errors are ignored so that the destructor never throws while an exception is unwinding.
    fs::remove_all(path, ignored);
  }
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;
};

MinisignKey configured_key(const std::string& text) {
  if (text.empty()) throw UpdateError("aucune clé publique de mise à jour n'est configurée");
  return parse_minisign_key(text);
}

}  // namespace

std::string platform_key(InstallForm form) {
  // For example, Portable on aarch64 gives "linux-aarch64-portable".
  return std::string("linux-") + kArch + (form == InstallForm::Deb ? "-deb" : "-portable");
}

Updater::Updater(UpdaterConfig config) : config_(std::move(config)) {}

std::optional<UpdateOffer> Updater::check() const {
  configured_key(config_.public_key);  // an updater that could never verify offers nothing
  Manifest manifest = parse_manifest(fetch_text(config_.manifest_url, config_.manifest_limit));
  // An equal or older version ends the check before the platform lookup, so a missing package is
  // an error only for a newer version.
  if (compare_versions(manifest.version, config_.current_version) <= 0) return std::nullopt;
  std::string key = platform_key(config_.form);
  auto entry = manifest.platforms.find(key);
  if (entry == manifest.platforms.end()) {
    throw UpdateError("la version " + manifest.version + " n'a pas de paquet pour " + key);
  }
  UpdateOffer offer;
  offer.version = manifest.version;
  offer.notes = manifest.notes;
  offer.pub_date = manifest.pub_date;
  offer.url = entry->second.url;
  offer.signature = entry->second.signature;
  return offer;
}

void Updater::download_and_install(const UpdateOffer& offer, const ProgressListener& listener) const {
  MinisignKey key = configured_key(config_.public_key);
  // The offer is checked again here because a caller can pass any UpdateOffer. is_plain_version
  // also keeps the version usable as a folder name.
  if (!is_plain_version(offer.version) || compare_versions(offer.version, config_.current_version) <= 0) {
    throw UpdateError("retour à la version " + offer.version + " refusé (version actuelle " +
                      config_.current_version + ")");
  }
  MinisignSignature signature = parse_minisign_signature(offer.signature);
  // The signature and URL are validated before the folder is made or any request is sent.
  check_fetchable_url(offer.url);

  PrivateFolder folder(config_.download_folder.empty() ? fs::temp_directory_path() : config_.download_folder);
  fs::path package = folder.path / (config_.form == InstallForm::Deb ? "tolvane.deb" : "tolvane.tar.gz");
  download_file(offer.url, package, config_.package_limit, listener);
  // Verification comes after the download and before either installer sees the file.
  verify_file_signature(package, signature, key);

  if (config_.form == InstallForm::Deb) {
    install_deb(package, config_.deb_installer, offer.version, config_.current_version);
  } else {
    install_portable(package, config_.portable_root, offer.version, config_.current_version);
  }
}

}  // namespace tolvane::update
