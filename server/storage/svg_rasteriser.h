// SVG logos are drawn apart from the request workers: in a child process
// (`<program> rasterise-svg`, see common/bounded_child.h) with CPU-time,
// memory and wall-clock limits, a few at a time. Files the quick check
// refuses (engine/pdf/svg_check.h) never reach it.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "pdf/raster.h"

namespace tolvane::server::storage {

struct SvgLimits {
  int jobs = 2;          // drawings at once; one more is refused, not queued
  int seconds = 5;       // CPU time of one drawing; killed at twice that plus one in wall-clock time
  int memory_mb = 512;   // address space of the drawing process
  std::uint32_t long_side = 1200;
};

struct SvgOutcome {
  std::optional<engine::pdf::Raster> raster;
  std::string refusal;  // a French sentence, when no raster
  bool busy = false;    // refused only because every slot was taken
};

class SvgRasteriser {
 public:
  explicit SvgRasteriser(SvgLimits limits) : limits_(limits) {}
  SvgOutcome rasterise(std::string_view svg);
  const SvgLimits& limits() const { return limits_; }
  int running() const { return running_.load(); }

 private:
  SvgLimits limits_;
  std::atomic<int> running_{0};
};

// What a child answered, checked: a raster of at most long_side on each
// side, or its refusal.
SvgOutcome read_answer(std::string_view answer, std::uint32_t long_side);

// The sub-command's name, as the child is started with it.
inline constexpr const char* kRasteriseSvgCommand = "rasterise-svg";

}  // namespace tolvane::server::storage
