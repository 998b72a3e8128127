// Upload bodies and object names, as any client may send them. The first
// line is the Content-Type header, the rest the body; the body is also tried
// as an object name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "storage/multipart.h"
#include "storage/object_path.h"

namespace {

namespace storage = tolvane::server::storage;

void check_multipart(std::string_view content_type, std::string_view body) {
  auto boundary = storage::multipart_boundary(content_type);
  if (!boundary) return;
  if (boundary->empty() || boundary->size() > 200) std::abort();
  auto parts = storage::parse_multipart(body, *boundary);
  if (!parts) return;
  for (const auto& p : *parts) {
    // A part's bytes are a slice of the body, never beyond it.
    if (p.body.data() < body.data() || p.body.data() + p.body.size() > body.data() + body.size()) std::abort();
    // ... and never contain the delimiter that ends them.
    if (p.body.find("\r\n--" + *boundary) != std::string_view::npos) std::abort();
  }
}

// An accepted name is relative, stays below its bucket folder once resolved,
// and its owner is its first segment.
void check_name(std::string_view name) {
  if (!storage::object_name_problem(name).empty()) return;
  if (name.empty() || name.front() == '/' || name.size() > 1024) std::abort();
  std::filesystem::path bucket("/bucket");
  auto full = (bucket / std::filesystem::path(std::string(name))).lexically_normal();
  auto rel = full.lexically_relative(bucket);
  if (rel.empty() || *rel.begin() == ".." || rel.string() != std::string(name)) std::abort();
  auto owner = storage::owner_folder(name);
  if (owner.empty() || owner.find('/') != std::string_view::npos || name.substr(0, owner.size()) != owner) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::size_t eol = input.find('\n');
  std::string_view content_type = input.substr(0, eol);
  std::string_view body = eol == std::string_view::npos ? std::string_view() : input.substr(eol + 1);
  check_multipart(content_type, body);
  check_name(body);
  check_name(content_type);
  return 0;
}
