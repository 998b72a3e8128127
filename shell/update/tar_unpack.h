// Unpacks a tar archive (gzip-compressed or not) into an empty folder. Every
// entry must stay inside it: names with "..", absolute names, links whose
// target is absolute or climbs with "..", hard links and device files are
// refused, and nothing is written through a link.
#pragma once

#include <filesystem>

namespace tolvane::update {

// Throws UpdateError on the first refused or malformed entry; the folder may
// then hold part of the archive, and the caller removes it.
void unpack_tar(const std::filesystem::path& archive, const std::filesystem::path& folder);

}  // namespace tolvane::update
