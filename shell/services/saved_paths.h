// Paths the user chose in a save dialog of this run: the only files the
// page may write, and the only local files it may open.
#pragma once

#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace tolvane::shell::services {

class SavedPaths {
 public:
  // Keeps an absolute path as the dialog returned it.
  void remember(const std::string& path);
  // Exactly a path the dialog returned: no other spelling of it (".."),
  // no file beside it.
  bool allows(std::string_view path) const;

 private:
  mutable std::mutex mutex_;
  std::set<std::string, std::less<>> paths_;
};

}  // namespace tolvane::shell::services
