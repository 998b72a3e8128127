// The interface packed into the executable: each file's path and its bytes
// compressed with Brotli, sorted by path, with the hashes of its scripts.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace tolvane::shell::pack {

struct PackedFile {
  std::string_view path;    // starts with "/"
  std::string_view brotli;  // the compressed bytes
  std::size_t size;         // bytes once decompressed
};

class Pack {
 public:
  // `files` sorted by path; both spans must outlive the pack.
  Pack(std::span<const PackedFile> files, std::span<const std::string_view> script_hashes);

  const PackedFile* find(std::string_view path) const;
  // The file a request path is answered with: the path itself, then with
  // ".html", then with "/index.html", and finally "/index.html", so that
  // every route of the interface loads it. Null only when the pack has no
  // index.
  const PackedFile* resolve(std::string_view path) const;

  std::span<const PackedFile> files() const { return files_; }
  // 'sha256-…' policy sources, one for each script.
  std::span<const std::string_view> script_hashes() const { return hashes_; }

 private:
  std::span<const PackedFile> files_;
  std::span<const std::string_view> hashes_;
};

// The table generated from the interface at build time.
const Pack& interface_pack();

// Throws std::runtime_error when the bytes are not what was packed.
std::string decompress(const PackedFile& file);

}  // namespace tolvane::shell::pack
