// Draft numbers and the number a document displays.
#pragma once

#include <string>
#include <string_view>

namespace tolvane::engine::documents {

// Empty, "BROUILLON" or "BROUILLON-…".
bool is_draft_number(std::string_view numero);

// "Brouillon non numéroté" for a draft, the number otherwise.
std::string display_number(std::string_view numero);

}  // namespace tolvane::engine::documents
