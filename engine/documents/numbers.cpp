/*
 * Recognises draft numbers (empty, "BROUILLON", or anything starting "BROUILLON-") and shows a
 * fixed label in their place.
 */
#include "documents/numbers.h"

namespace tolvane::engine::documents {

bool is_draft_number(std::string_view numero) {
  return numero.empty() || numero == "BROUILLON" || numero.substr(0, 10) == "BROUILLON-";
}

std::string display_number(std::string_view numero) {
  return is_draft_number(numero) ? "Brouillon non numéroté" : std::string(numero);
}

}  // namespace tolvane::engine::documents
