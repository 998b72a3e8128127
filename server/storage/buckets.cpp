#include "storage/buckets.h"

#include <array>

namespace tolvane::server::storage {

namespace {

constexpr std::size_t kMiB = 1024 * 1024;

// Company logos are shown in documents and mails, hence public; attachments
// and suppliers' invoices hold business papers and stay with their owner.
constexpr std::array<Bucket, 3> kBuckets{{
    {"logos", true, 5 * kMiB},
    {"document-email-attachments", false, 20 * kMiB},
    {"justificatifs-achats", false, 20 * kMiB},
}};

}  // namespace

std::span<const Bucket> buckets() { return kBuckets; }

const Bucket* find_bucket(std::string_view id) {
  for (const auto& b : kBuckets) {
    if (b.id == id) return &b;
  }
  return nullptr;
}

}  // namespace tolvane::server::storage
