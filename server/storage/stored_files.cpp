/*
 * Checks the bucket and object name, then reads the bytes through a FileStore rooted at the
 * configured storage path.
 */
#include "storage/stored_files.h"

#include "storage/buckets.h"
#include "storage/file_store.h"
#include "storage/object_path.h"

namespace tolvane::server::storage {

std::optional<std::string> read_stored_file(const config::Settings& settings, std::string_view bucket,
                                            std::string_view name) {
  // A non-empty problem text means the name is refused.
  if (!find_bucket(bucket) || !object_name_problem(name).empty()) return std::nullopt;
  return FileStore(settings.storage_path()).read(bucket, name);
}

}  // namespace tolvane::server::storage
