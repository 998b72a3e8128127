// The UN/ECE Recommendation 20/21 code of a unit typed in a document line.
#pragma once

#include <string>
#include <string_view>

namespace tolvane::engine::facturx {

// "m²" -> MTK, "h" -> HUR, "forfait" -> LS, ... Case, spaces, accents and a
// final plural "s" do not matter; an empty or unknown unit is C62 ("one").
std::string unit_code(std::string_view unite);

}  // namespace tolvane::engine::facturx
