// Events of a package download, in the order the interface receives them:
// one Started (with the announced size when the server gave one), a Progress
// per received chunk, one Finished once the whole body is in.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

namespace tolvane::update {

struct ProgressEvent {
  enum class Kind { Started, Progress, Finished };
  Kind kind = Kind::Started;
  std::optional<std::uint64_t> content_length;  // Started only
  std::uint64_t chunk_length = 0;               // Progress only
};

using ProgressListener = std::function<void(const ProgressEvent&)>;

}  // namespace tolvane::update
