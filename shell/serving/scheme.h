// The "tolvane" scheme: the web view loads the packed interface from it.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>

#include "pack/pack.h"
#include "serving/page.h"

namespace tolvane::shell::serving {

inline constexpr const char* kScheme = "tolvane";
inline constexpr const char* kStartUri = "tolvane://app/";

// `settings` is called for each page (the backend may still be starting
// when the first one is asked); both must outlive the context.
void register_interface_scheme(WebKitWebContext* context, const pack::Pack& pack,
                               std::function<const PageSettings&()> settings);

}  // namespace tolvane::shell::serving
