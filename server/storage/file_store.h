// The bytes of stored objects, one file each under {root}/{bucket}/{name}.
// Writes go to a private temporary file first and are then linked into
// place, which fails when the name is taken: a file is never replaced and a
// reader never sees half a file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::server::storage {

class FileStore {
 public:
  // `root` is created when missing. Names must have been checked with
  // object_name_problem() first.
  explicit FileStore(std::filesystem::path root);

  // A complete temporary file, removed when this goes out of scope.
  class Staged {
   public:
    Staged(Staged&& other) noexcept;
    Staged& operator=(Staged&&) = delete;
    ~Staged();
    const std::filesystem::path& path() const { return path_; }

   private:
    friend class FileStore;
    explicit Staged(std::filesystem::path p) : path_(std::move(p)) {}
    std::filesystem::path path_;
  };

  // Writes `bytes` to a new temporary file (flushed to disk). Throws
  // std::runtime_error.
  Staged stage(std::string_view bytes) const;

  // Gives the staged content the name bucket/name; false when that name is
  // already taken (the staged file is left as it was). Throws
  // std::runtime_error on other failures.
  bool publish(const Staged& staged, std::string_view bucket, std::string_view name) const;

  // The content, or nothing when there is no such file.
  std::optional<std::string> read(std::string_view bucket, std::string_view name) const;

  // Undoes a publish whose database record could not be written.
  void unpublish(std::string_view bucket, std::string_view name) const;

  // Files set aside by a removal: purged once the removal is committed,
  // put back when it is abandoned (the destructor puts them back).
  class Removal {
   public:
    explicit Removal(const FileStore& store) : store_(store) {}
    Removal(const Removal&) = delete;
    Removal& operator=(const Removal&) = delete;
    ~Removal();
    // Moves bucket/name aside; false when there was no such file.
    bool set_aside(std::string_view bucket, std::string_view name);
    void commit();

   private:
    const FileStore& store_;
    std::vector<std::pair<std::filesystem::path, std::filesystem::path>> moved_;  // original, aside
    bool committed_ = false;
  };

  std::filesystem::path location(std::string_view bucket, std::string_view name) const;

 private:
  std::filesystem::path temp_path() const;

  std::filesystem::path root_;
  std::filesystem::path temp_dir_;
};

}  // namespace tolvane::server::storage
