// Any bytes sent as an SVG logo: the quick check either refuses them with a
// reason or lets them be drawn, and the drawing stays within its size; any
// bytes read back from a drawing child give a raster of the announced size
// or a refusal.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "pdf/raster.h"
#include "pdf/svg_check.h"
#include "storage/svg_rasteriser.h"

// librsvg never frees the values of the entities a file declares (the stack
// ends in libxml2's xmlParseEntityValue), and fontconfig fills its caches
// once, the first time a drawing has text: neither grows per input. The
// check's own entities are freed (the unit tests run under LeakSanitizer).
extern "C" const char* __lsan_default_suppressions() {
  return "leak:xmlParseEntityValue\nleak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace pdf = tolvane::engine::pdf;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);

  auto answer = tolvane::server::storage::read_answer(bytes, 64);
  if (answer.raster.has_value() == !answer.refusal.empty()) std::abort();
  if (answer.raster && (answer.raster->width > 64 || answer.raster->height > 64 ||
                        answer.raster->pixels.size() != std::size_t(answer.raster->width) * answer.raster->height * 4))
    std::abort();

  const std::string problem = pdf::svg_problem(bytes);
  // Small files are drawn too, small: what passes the check must not crash librsvg.
  if (problem.empty() && size <= 4096 && pdf::sniff_image(bytes) == pdf::ImageFormat::svg) {
    pdf::ImageLimits limits;
    limits.svg_long_side = 128;
    auto d = pdf::decode_image(bytes, limits);
    if (d.raster.has_value() == !d.refusal.empty()) std::abort();
    if (d.raster && (std::max(d.raster->width, d.raster->height) > 128 ||
                     d.raster->pixels.size() != std::size_t(d.raster->width) * d.raster->height * 4))
      std::abort();
  }
  return 0;
}
