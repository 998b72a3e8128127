// The buckets the application uses. They are fixed: clients cannot create,
// change or delete buckets.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace tolvane::server::storage {

struct Bucket {
  std::string_view id;
  bool is_public;         // readable by anyone at /object/public/{bucket}/...
  std::size_t max_bytes;  // largest file accepted
};

std::span<const Bucket> buckets();
const Bucket* find_bucket(std::string_view id);

}  // namespace tolvane::server::storage
