// Reading a stored file from inside the server (mail attachments, logos in
// PDFs) where the storage service keeps it: the storage folder
// (TOLVANE_STORAGE_DIR, or the data folder's), whichever server wrote it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "config/settings.h"

namespace tolvane::server::storage {

// The bytes of bucket/name; nothing for a bucket that does not exist, a
// name object_name_problem() refuses, or a file that is not there.
std::optional<std::string> read_stored_file(const config::Settings& settings, std::string_view bucket,
                                            std::string_view name);

}  // namespace tolvane::server::storage
