// Any bytes sent as a logo: stored as a picture we can read back within the
// limits, or refused with a message.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "pdf/raster.h"
#include "storage/logo_normaliser.h"

// librsvg never frees the values of the entities a file declares (the stack
// ends in libxml2's xmlParseEntityValue), and fontconfig fills its caches
// once, the first time a drawing has text: neither grows per input. The
// check's own entities are freed (the unit tests run under LeakSanitizer).
extern "C" const char* __lsan_default_suppressions() {
  return "leak:xmlParseEntityValue\nleak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace storage = tolvane::server::storage;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto logo = storage::normalise_logo(bytes, 5 * 1024 * 1024);
  if (logo.ok != logo.refusal.empty()) std::abort();
  if (logo.ok) {
    // What is stored must read back, at print size.
    auto again = tolvane::engine::pdf::decode_image(logo.bytes);
    if (!again.raster || std::max(again.raster->width, again.raster->height) > storage::kLogoLongSide) std::abort();
  }
  return 0;
}
