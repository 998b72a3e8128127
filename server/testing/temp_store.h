// A real SQLite store on a temporary folder, migrated, removed afterwards.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "store/sqlite/sqlite_store.h"

namespace tolvane::server::testing {

class TempStore {
 public:
  TempStore() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tolvane-test-XXXXXX").string();
    // mkdtemp fills in the six X's inside the buffer itself, so the template has to be a writable
    // string.
    dir_ = mkdtemp(tmpl.data());
    store_ = std::make_unique<store::sqlite::SqliteStore>(dir_ + "/test.db");
    store_->migrate();
  }
  ~TempStore() {
    // The store is dropped first so the database is closed before its folder goes; the error_code
    // overload keeps a failed removal from throwing out of the destructor.
    store_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  store::sqlite::SqliteStore& store() { return *store_; }
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
  std::unique_ptr<store::sqlite::SqliteStore> store_;
};

}  // namespace tolvane::server::testing
