// The company's main colour: shade 500 of its palette.
#pragma once

#include <string_view>

#include "pdf/color.h"

namespace tolvane::engine::documents {

// A palette id, "custom:#rrggbb", or anything else for the default blue.
pdf::Color main_color(std::string_view couleur_principale);

}  // namespace tolvane::engine::documents
