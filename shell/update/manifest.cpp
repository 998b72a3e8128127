/*
 * Turns the text of latest.json into a Manifest. The version is required and must be a plain
 * dotted version once a leading "v" is removed. Notes and date may be absent. Each platform entry
 * that is an object must carry a url and a signature, all of them as text.
 */
#include "manifest.h"

#include <boost/json.hpp>

#include "update_error.h"
#include "version.h"

namespace tolvane::update {
namespace {

namespace json = boost::json;

std::string string_field(const json::object& object, std::string_view name, bool required) {
  const json::value* value = object.if_contains(name);
  // An absent field and a null field are treated the same: an empty string when optional, an error
  // when required.
  if (value == nullptr || value->is_null()) {
    if (required) throw UpdateError("manifeste de mise à jour : champ « " + std::string(name) + " » manquant");
    return "";
  }
  if (!value->is_string()) {
    throw UpdateError("manifeste de mise à jour : « " + std::string(name) + " » doit être un texte");
  }
  return std::string(value->as_string());
}

}  // namespace

Manifest parse_manifest(std::string_view text) {
  boost::system::error_code error;
  json::value root = json::parse(text, error);
  if (error || !root.is_object()) throw UpdateError("manifeste de mise à jour illisible");
  const json::object& object = root.as_object();

  Manifest manifest;
  manifest.version = string_field(object, "version", true);
  // Some publishers prefix the tag's "v".
  if (!manifest.version.empty() && manifest.version.front() == 'v') manifest.version.erase(0, 1);
  if (!is_plain_version(manifest.version)) {
    throw UpdateError("manifeste de mise à jour : version « " + manifest.version + " » invalide");
  }
  manifest.notes = string_field(object, "notes", false);
  manifest.pub_date = string_field(object, "pub_date", false);

  // A manifest without "platforms" parses with an empty map, so it offers nothing for any
  // platform.
  if (const json::value* platforms = object.if_contains("platforms")) {
    if (!platforms->is_object()) throw UpdateError("manifeste de mise à jour : « platforms » doit être un objet");
    for (const auto& [name, entry] : platforms->as_object()) {
      // Entries that are not objects are skipped without error, while an object entry without url
      // or signature fails the whole manifest.
      if (!entry.is_object()) continue;
      PackageEntry package;
      package.url = string_field(entry.as_object(), "url", true);
      package.signature = string_field(entry.as_object(), "signature", true);
      manifest.platforms.emplace(std::string(name), std::move(package));
    }
  }
  return manifest;
}

}  // namespace tolvane::update
