// The update manifest (latest.json) on the publisher's site:
//   {"version": "0.1.18", "notes": "…", "pub_date": "…",
//    "platforms": {"linux-x86_64-deb": {"url": "…", "signature": "…"},
//                  "linux-x86_64-portable": {"url": "…", "signature": "…"}}}
// where a signature is the .minisig file's text or the Base64 of it.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace tolvane::update {

struct PackageEntry {
  std::string url;
  std::string signature;
};

struct Manifest {
  std::string version;
  std::string notes;
  std::string pub_date;
  std::map<std::string, PackageEntry> platforms;
};

// Throws UpdateError when the text is not such a manifest.
Manifest parse_manifest(std::string_view json);

}  // namespace tolvane::update
