/*
 * Checks a downloaded Debian package before handing it to the configured installer. dpkg-deb
 * prints the package's Package and Version control fields, and control_field picks each one out of
 * that output. install_deb refuses any other package name, a version other than the one offered,
 * or a version not newer than the running one. Only then does it run the installer command with
 * the package's path as its last argument, so every refusal happens before anything is installed.
 */
#include "deb_install.h"

#include "process.h"
#include "update_error.h"
#include "version.h"

namespace tolvane::update {
namespace {

constexpr const char* kPackageName = "tolvane";

// "Package: tolvane\nVersion: 0.1.18\n" → the named field's value.
std::string control_field(const std::string& control, const std::string& name) {
  std::string key = name + ": ";
  std::size_t pos = 0;
  while (pos < control.size()) {
    std::size_t end = control.find('\n', pos);
    if (end == std::string::npos) end = control.size();
    // A line matches only if it begins with "Name: ", so "Version" never matches a "Versions:"
    // line. The value runs to the line's end, and a field that is absent yields an empty string.
    if (control.compare(pos, key.size(), key) == 0) return control.substr(pos + key.size(), end - pos - key.size());
    pos = end + 1;
  }
  return "";
}

}  // namespace

void install_deb(const std::filesystem::path& deb, const std::vector<std::string>& installer,
                 const std::string& expected_version, const std::string& running_version) {
  ProcessResult fields = run_process({"dpkg-deb", "--field", deb.string(), "Package", "Version"}, true);
  if (fields.exit_code != 0) throw UpdateError("paquet Debian illisible");
  std::string package = control_field(fields.output, "Package");
  std::string version = control_field(fields.output, "Version");
  if (package != kPackageName) throw UpdateError("le paquet « " + package + " » n'est pas celui de l'application");
  // "0.1.18-1" becomes "0.1.18"; a version without a hyphen is kept whole, because find then
  // returns npos and substr takes everything.
  std::string upstream = version.substr(0, version.find('-'));  // without a Debian revision
  if (upstream != expected_version) {
    throw UpdateError("le paquet contient la version " + version + " au lieu de " + expected_version);
  }
  if (compare_versions(upstream, running_version) <= 0) {
    throw UpdateError("retour à la version " + upstream + " refusé (version actuelle " + running_version + ")");
  }
  if (installer.empty()) throw UpdateError("aucun installateur de paquets configuré");
  std::vector<std::string> command = installer;
  // The path is made absolute so the installer gets the same file whatever its working folder is.
  command.push_back(std::filesystem::absolute(deb).string());
  ProcessResult result = run_process(command, false);
  if (result.exit_code != 0) {
    throw UpdateError("l'installation a échoué ou a été refusée (code " + std::to_string(result.exit_code) + ")");
  }
}

}  // namespace tolvane::update
