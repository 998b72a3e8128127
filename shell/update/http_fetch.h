// HTTP GET through libcurl for the manifest and the packages. Addresses must
// be HTTPS; plain HTTP is accepted for the loopback interface only (a local
// mirror, tests).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "progress.h"

namespace tolvane::update {

// Throws UpdateError unless `url` is one the updater may fetch.
void check_fetchable_url(const std::string& url);

// The body of a successful answer, at most `limit` bytes; throws UpdateError.
std::string fetch_text(const std::string& url, std::uint64_t limit);

// Writes the body into `target` (created, owner-only), reporting progress.
// A body shorter than its announced length, an error status or a body over
// `limit` throws UpdateError; the caller removes `target` then.
void download_file(const std::string& url, const std::filesystem::path& target, std::uint64_t limit,
                   const ProgressListener& listener);

}  // namespace tolvane::update
