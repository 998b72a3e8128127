/*
 * Keeps absolute paths in a mutex-guarded set and answers by exact string match; empty or relative
 * paths are dropped on remember and refused on allows without taking the lock.
 */
#include "services/saved_paths.h"

namespace tolvane::shell::services {

void SavedPaths::remember(const std::string& path) {
  if (path.empty() || path[0] != '/') return;
  std::lock_guard lock(mutex_);
  paths_.insert(path);
}

bool SavedPaths::allows(std::string_view path) const {
  if (path.empty() || path[0] != '/') return false;
  std::lock_guard lock(mutex_);
  return paths_.find(path) != paths_.end();
}

}  // namespace tolvane::shell::services
